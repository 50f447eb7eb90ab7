// Load notices through the whole analysis: each malformed export gives its
// notices, and everything the laboratory sees of the run (calls, run status,
// pane texts, control table) is what the same export gives without the
// offending lines.
#include "analysis/run_outcome.h"

#include "import/expected_texts.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// What a notice says of where it is.
struct Where {
    LoadNoticeKind kind;
    qsizetype line;
    QString well;
    QString sample;

    friend bool operator==(const Where &, const Where &) = default;
    friend void PrintTo(const Where &w, std::ostream *os)
    {
        *os << notice_code(w.kind).toStdString() << " line " << w.line << " well \"" << w.well.toStdString()
            << "\" sample \"" << w.sample.toStdString() << '"';
    }
};

QList<Where> where(const QList<LoadNotice> &notices)
{
    QList<Where> out;
    for (const LoadNotice &n : notices)
        out.append({n.kind, n.line, n.well, n.sample});
    return out;
}

constexpr auto kShort = LoadNoticeKind::RowCellCount;
constexpr auto kReused = LoadNoticeKind::WellReused;
constexpr auto kNoSample = LoadNoticeKind::SampleNameMissing;
constexpr auto kDiffer = LoadNoticeKind::WellSamplesDiffer;

// A run that passes for CYP2C19*2: the header on line 1, the four controls
// on lines 2-9, patients P-01 (A5, lines 10-11) and P-02 (A6, lines 12-13).
const QByteArray kRun = "Well,Fluor,Target,Sample,Cq,End RFU\n"
                        "A1,FAM,CYP2C19*2,PKO-1,24.8,3120\nA1,HEX,CYP2C19*2,PKO-1,,95\n"
                        "A2,FAM,CYP2C19*2,PKO-2,,60\nA2,HEX,CYP2C19*2,PKO-2,25.9,2870\n"
                        "A3,FAM,CYP2C19*2,PKO-3,25.1,1510\nA3,HEX,CYP2C19*2,PKO-3,26.0,1390\n"
                        "A4,FAM,CYP2C19*2,NTC,,12\nA4,HEX,CYP2C19*2,NTC,,9\n"
                        "A5,FAM,CYP2C19*2,P-01,25.4,1620\nA5,HEX,CYP2C19*2,P-01,26.2,1480\n"
                        "A6,FAM,CYP2C19*2,P-02,24.9,2950\nA6,HEX,CYP2C19*2,P-02,Undetermined,110\n"_ba;

struct OutcomeCase {
    const char *name;
    QByteArray bytes;
    QList<Where> notices;
    // The same export without what the notices are about; empty when the
    // point is the run's own texts (below).
    QByteArray baseline;
    int last_error = SUCCESS;
    QString samples_after_loaded;
    QString qc;
};
VILORIS_PRINT_CASE_NAME(OutcomeCase)

class NoticesOfALoad : public testing::TestWithParam<OutcomeCase> {};

TEST_P(NoticesOfALoad, NameTheLossAndChangeNothingElse)
{
    const OutcomeCase &c = GetParam();
    const QString name = u"run.csv"_s;
    const RunOutcome outcome = analyze_export_bytes(name, c.bytes);
    EXPECT_EQ(where(outcome.notices), c.notices);
    EXPECT_EQ(notice_texts(outcome.notices).size(), c.notices.size());

    if (c.baseline.isEmpty()) {
        const PaneTexts panes = pane_texts(outcome);
        EXPECT_EQ(outcome.state.LAST_ERROR, c.last_error);
        EXPECT_EQ(panes.samples, u"Загружен файл run.csv\n\n"_s + c.samples_after_loaded);
        EXPECT_EQ(panes.qc, c.qc);
        return;
    }
    const RunOutcome without = analyze_export_bytes(name, c.baseline);
    ASSERT_TRUE(without.notices.isEmpty()) << "the baseline is clean";
    EXPECT_EQ(outcome.state.LAST_ERROR, c.last_error);
    EXPECT_EQ(outcome.state.LAST_ERROR, without.state.LAST_ERROR);
    EXPECT_EQ(pane_texts(outcome).samples, pane_texts(without).samples);
    EXPECT_EQ(pane_texts(outcome).qc, pane_texts(without).qc);
    EXPECT_EQ(control_table_rows(outcome), control_table_rows(without));
    EXPECT_EQ(outcome.controls_analysed, without.controls_analysed);
    EXPECT_TRUE(outcome.state.d_res == without.state.d_res);
    EXPECT_TRUE(outcome.state.total_sample_dict == without.state.total_sample_dict);
    EXPECT_TRUE(outcome.state.total_qc_sample_dict == without.state.total_qc_sample_dict);
    EXPECT_EQ(outcome.state.target_results_success_dict, without.state.target_results_success_dict);
}

const QString kEmptySampleCyp =
    u"Данные об анализируемых образцах внесены некорректно: для \"CYP2C19*2\" внесите названия "
    u"анализируемых образцов в ПЦР-файле в поле «Имя пробы» (Sample Name) согласно инструкции по "
    u"применению.\n\n"_s;
const QString kQcAllFailedEnd =
    u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n"_s;

INSTANTIATE_TEST_SUITE_P(
    Exports, NoticesOfALoad,
    testing::Values(
        OutcomeCase{"clean_run", kRun, {}, kRun},
        // Blank lines, a line of delimiters and a ROX row are normal.
        OutcomeCase{
            "blank_lines_and_rox", kRun + "\n   \n,,,\nA7,ROX,CYP2C19*2,P-03,20,500\n\n"_ba, {}, kRun},
        // A patient whose rows stop after the Sample column vanishes; the
        // run still passes, now with the notice.
        OutcomeCase{"short_rows",
                    kRun + "A7,FAM,CYP2C19*2,P-03\nA7,HEX,CYP2C19*2,P-03\n"_ba,
                    {{kShort, 14, u"A7"_s, u"P-03"_s}, {kShort, 15, u"A7"_s, u"P-03"_s}},
                    kRun},
        // A lone CR inside the sample name (a file written by hand or by a
        // script) breaks each row in two: four lines, four notices.
        OutcomeCase{"cr_inside_sample_name",
                    kRun + "A7,FAM,CYP2C19*2,P-\r03,25.4,1620\nA7,HEX,CYP2C19*2,P-\r03,26.2,1480\n"_ba,
                    {{kShort, 14, u"A7"_s, u"P-"_s},
                     {kShort, 15, {}, {}},
                     {kShort, 16, u"A7"_s, u"P-"_s},
                     {kShort, 17, {}, {}}},
                    kRun},
        // A05 used again for another patient, FAM and HEX: the later
        // readings are stored but never genotyped.
        OutcomeCase{"well_reused_for_another_patient",
                    kRun + "A5,FAM,CYP2C19*2,P-09,24.9,2950\nA5,HEX,CYP2C19*2,P-09,,110\n"_ba,
                    {{kReused, 14, u"A5"_s, u"P-09"_s}, {kReused, 15, u"A5"_s, u"P-09"_s}},
                    kRun},
        OutcomeCase{"only_one_dye_repeated",
                    kRun + "A6,HEX,CYP2C19*2,P-09,26.0,1400\n"_ba,
                    {{kReused, 14, u"A6"_s, u"P-09"_s}},
                    kRun},
        // The call goes to P-03, whose FAM row it is; the HEX row named P-04.
        OutcomeCase{"samples_differ_in_a_well",
                    kRun + "A7,FAM,CYP2C19*2,P-03,25.4,1620\nA7,HEX,CYP2C19*2,P-04,26.2,1480\n"_ba,
                    {{kDiffer, 15, u"A7"_s, u"P-04"_s}},
                    kRun + "A7,FAM,CYP2C19*2,P-03,25.4,1620\nA7,HEX,CYP2C19*2,P-03,26.2,1480\n"_ba},
        // A load that stops says so in its panes and goes no further: no
        // notice, and the texts of the export without the short row.
        OutcomeCase{"short_row_then_a_stop",
                    kRun + "A7,FAM,CYP2C19*2\nZ9,FAM,CYP2C19*2,P-03,25,1\n"_ba,
                    {},
                    kRun + "Z9,FAM,CYP2C19*2,P-03,25,1\n"_ba,
                    WRONG_WELL_ID_READ_ERROR},
        // Both rows of a patient without a sample name: event 14 names the
        // target as always, and the target fails on load; the notices name
        // the well.
        OutcomeCase{"well_without_sample_names",
                    kRun + "A7,FAM,CYP2C19*2,,25.4,1620\nA7,HEX,CYP2C19*2,,26.2,1480\n"_ba,
                    {{kNoSample, 14, u"A7"_s, {}}, {kNoSample, 15, u"A7"_s, {}}},
                    {},
                    QC_SAMPLE_ALL_TARGET_ERROR,
                    kEmptySampleCyp,
                    kQcAllFailedEnd}),
    [](const auto &p) { return std::string(p.param.name); });

// A Windows-1251 export with CR LF line ends gives the same notices, on the
// same lines, as the UTF-8 one with LF.
TEST(NoticesOfALoad, CountLinesTheSameInEitherEncoding)
{
    QByteArray cp1251 = kRun + "A7,FAM,CYP2C19*2,\xCF\xE5\xF2\xF0\xEE\xE2\n"_ba; // "Петров"
    cp1251.replace("\n", "\r\n");
    const RunOutcome outcome = analyze_export_bytes(u"run.csv"_s, cp1251);
    EXPECT_EQ(where(outcome.notices), (QList<Where>{{kShort, 14, u"A7"_s, u"Петров"_s}}));
    EXPECT_EQ(outcome.state.LAST_ERROR, SUCCESS);
}

// An export that cannot be decoded or read has no notices to give.
TEST(NoticesOfALoad, NoneWhenTheExportIsNotRead)
{
    EXPECT_TRUE(analyze_export_bytes(u"run.csv"_s, kRun + "\x98\xCB\n"_ba).notices.isEmpty());
    EXPECT_TRUE(analyze_export(u"/nonexistent/run.csv"_s).notices.isEmpty());
}

} // namespace
