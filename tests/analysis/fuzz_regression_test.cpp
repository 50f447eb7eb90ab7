// Replays the inputs kept from fuzzing (tests/data/fuzz_regressions) through
// the whole load, in the fuzz target's format: the first byte picks the file
// name and so the delimiter, the rest is the file. Every input must end in a
// defined state; the ones named below must end exactly as stated.
#include "analysis/run_outcome.h"

#include "qt_printers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// What each kept input must give.
const std::map<QString, int> kExpectedStatus = {
    // A position from an earlier candidate line lies beyond the rows' cells.
    {u"position_beyond_row.bin"_s, NOT_YET_ANALYZED},
    // NUL bytes are no letters: the header still cleans to its names; no
    // control wells, so no target passes.
    {u"nul_in_header_and_sample.bin"_s, QC_SAMPLE_ALL_TARGET_ERROR},
    // Not UTF-8, so Windows-1251; the UTF-8 BOM bytes become letters that
    // spoil the first header cell.
    {u"cr_bom_cp1251.bin"_s, DATA_FIELD_ERROR},
    // Only finite plain decimals are readings.
    {u"non_finite_numbers.bin"_s, WRONG_CQ_READED_ERROR},
};

QStringList kept_inputs()
{
    const QDir dir(QStringLiteral(VILORIS_TEST_DATA_DIR "/fuzz_regressions"));
    return dir.entryList(QDir::Files, QDir::Name);
}

TEST(FuzzRegressions, EveryKeptInputEndsInADefinedState)
{
    const QStringList inputs = kept_inputs();
    ASSERT_FALSE(inputs.isEmpty());
    for (const auto &[name, status] : kExpectedStatus)
        EXPECT_TRUE(inputs.contains(name)) << name.toStdString();

    static const QString names[] = {u"run.txt"_s, u"run.csv"_s, u"run"_s, u".txt"_s};
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        QFile file(QStringLiteral(VILORIS_TEST_DATA_DIR "/fuzz_regressions/") + input);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        if (data.isEmpty())
            continue;
        const RunOutcome outcome =
            analyze_export_bytes(names[static_cast<unsigned char>(data[0]) % 4], data.mid(1));
        const RunState &state = outcome.state;
        const PaneTexts panes = pane_texts(outcome);

        EXPECT_FALSE(outcome.read_failure.has_value());
        // The filled table exactly when the load reached control analysis.
        const bool analysed = state.LAST_ERROR == SUCCESS || state.LAST_ERROR == QC_SAMPLE_ALL_TARGET_ERROR;
        EXPECT_EQ(outcome.controls_analysed, analysed);
        if (state.LAST_ERROR == SUCCESS) {
            EXPECT_TRUE(panes.qc.startsWith(u"Контроль качества ПЦР"_s));
        }
        const auto expected = kExpectedStatus.find(input);
        if (expected != kExpectedStatus.end()) {
            EXPECT_EQ(state.LAST_ERROR, expected->second);
        }
    }
}

} // namespace
