#pragma once

// A history of runs for the checks across runs: the passing plate of
// ui_pass.txt again and again, only the end-point FAM RFU of PKO-1 for
// CYP2C19*2 (well A1, 3120 in the fixture) changed from run to run, each run
// recorded on a day of its own. Every other control reading stays as it is,
// so every other control's series has no spread and breaks no rule; the
// FAM/HEX ratio of PKO-1 moves with its FAM RFU. A test sample's reading
// (B5's FAM RFU) tells the runs apart: an export of the same bytes would be
// the same run, counted once.

#include "analysis/run_outcome.h"
#include "archive/run_archive.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTime>

#include <gtest/gtest.h>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

inline const QString kPlate = QStringLiteral(VILORIS_TEST_DATA_DIR "/ui_pass.txt");

// The plate with PKO-1's FAM RFU for CYP2C19*2 set to `rfu` and B5's FAM
// RFU (2500, a TT call either way) raised by `run`, written as `name` into
// `folder`; its path.
inline QString write_plate(const QString &folder, const QString &name, double rfu, int run = 0)
{
    QFile source(kPlate);
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    const QByteArray row = "A1\tFAM\tCYP2C19*2\tPos Ctrl\tPKO-1\t24.8\t";
    const QByteArray fixture_row = row + QByteArray("3120\n");
    const QByteArray changed_row = row + QByteArray::number(rfu) + QByteArray("\n");
    const qsizetype at = bytes.indexOf(fixture_row);
    EXPECT_GE(at, 0) << "the fixture's PKO-1 row";
    bytes.replace(at, fixture_row.size(), changed_row);
    const QByteArray b5 =
        "B5\tFAM\tSLCO1B1 T521C\tUnkn\t\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0 "
        "\xD0\x90.\xD0\x9F.\t26.0\t";
    const QByteArray fixture_b5 = b5 + QByteArray("2500\n");
    const QByteArray changed_b5 = b5 + QByteArray::number(2500 + run) + QByteArray("\n");
    const qsizetype b5_at = bytes.indexOf(fixture_b5);
    EXPECT_GE(b5_at, 0) << "the fixture's B5 row";
    bytes.replace(b5_at, fixture_b5.size(), changed_b5);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The context of a record made at 09:00 UTC of `day`.
inline RecordContext recorded_on(QDate day)
{
    return {QDateTime(day, QTime(9, 0), Qt::UTC), u"lab-pc"_s, u"tester"_s, u"1.0"_s};
}

// Records one run per value, the first on `first_day`, each next a day
// later, into `archive`; the exports go to `folder` as run-01.txt, ….
inline void record_series(RunArchive &archive, const QString &folder, const QList<double> &values,
                          QDate first_day)
{
    for (int i = 0; i < values.size(); ++i) {
        const QString name = u"run-%1.txt"_s.arg(i + 1, 2, 10, QChar(u'0'));
        const RunOutcome outcome = analyze_export(write_plate(folder, name, values[i], i + 1));
        ASSERT_EQ(outcome.state.LAST_ERROR, SUCCESS) << name.toStdString();
        ASSERT_TRUE(archive.record_run(outcome, recorded_on(first_day.addDays(i))).has_value());
    }
}

// Twenty values of mean 3120 whose sample SD is 20 * sqrt(20 / 19)
// (about 20.52): 3100 and 3140 in turn.
inline QList<double> steady_values()
{
    QList<double> values;
    for (int i = 0; i < 20; ++i)
        values.append(i % 2 == 0 ? 3100.0 : 3140.0);
    return values;
}

} // namespace viloris::test
