// The protocols and the conclusion of every export at hand, as the command
// line writes them, checked by an independent PDF/A-1b preflight and by qpdf.
#include "pdfa_preflight.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Three of the genotype patterns of cli_passing.txt's controls: FAM Cq and
// RFU, HEX Cq and RFU.
const QStringList kCallPatterns = {u"24.53\t\t2481.6\tNaN\t\t118.2"_s, u"NaN\t\t86.4\t25.02\t\t2317.9"_s,
                                   u"25.11\t\t1502.3\t25.64\t\t1388.7"_s};

// An export of its own: the four controls of CYP2C19*2 and SLCO1B1 T521C
// that pass, and 40 test samples examined for both targets, with names
// that stretch the protocols: long ones that wrap onto several lines (the
// tables then run over several pages), Cyrillic, Greek, and XML's special
// characters.
QByteArray made_up_export()
{
    QByteArray text = "Well\tFluor\tTarget\tContent\tSample\tCq\tCq Mean\tEnd RFU\n";
    QStringList wells;
    for (const char row : QByteArray("ABCDEFGH")) {
        for (int column = 1; column <= 12; ++column)
            wells.append(QChar::fromLatin1(row) + u"%1"_s.arg(column, 2, 10, QChar(u'0')));
    }
    qsizetype next_well = 0;
    const auto add_well = [&](const QString &target, const QString &sample, const QString &pattern) {
        const QStringList values = pattern.split(u'\t');
        const QString well = wells[next_well++];
        const QString kind = sample == u"NTC"_s ? u"NTC"_s : u"Unkn"_s;
        text +=
            (QStringList{well, u"FAM"_s, target, kind, sample, values[0], values[1], values[2]}.join(u'\t') +
             u'\n' +
             QStringList{well, u"HEX"_s, target, kind, sample, values[3], values[4], values[5]}.join(u'\t') +
             u'\n')
                .toUtf8();
    };
    const QStringList targets = {u"CYP2C19*2"_s, u"SLCO1B1 T521C"_s};
    for (const QString &target : targets) {
        add_well(target, u"PKO-1"_s, kCallPatterns[0]);
        add_well(target, u"PKO-2"_s, kCallPatterns[1]);
        add_well(target, u"PKO-3"_s, kCallPatterns[2]);
        add_well(target, u"NTC"_s, u"NaN\t\t34.1\tNaN\t\t21.7"_s);
    }
    const QStringList named = {u"Παπαδοπούλου Ελένη Γεωργίου 1961"_s,
                               u"Ёлкина-Щербакова Юлия Эдуардовна 1987"_s,
                               u"Smith & Sons <test> \"A\" 'B'"_s};
    for (int i = 0; i < 40; ++i) {
        const QString sample =
            i < named.size()
                ? named[i]
                : u"Константинопольская-Преображенская Анна-Мария Александровна %1"_s.arg(1950 + i);
        for (const QString &target : targets)
            add_well(target, sample, kCallPatterns[(i + int(target.size())) % 3]);
    }
    return text;
}

QStringList files_in(const QString &folder, const QStringList &patterns = {})
{
    QStringList paths;
    for (const QFileInfo &file : QDir(folder).entryInfoList(patterns, QDir::Files, QDir::Name))
        paths.append(file.filePath());
    return paths;
}

TEST(PdfAProtocols, EveryPassingExportGivesProtocolsThatArePdfA1bAndSound)
{
    if (const QString missing = viloris::test::preflight_unavailable(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString made_up = dir.filePath(u"made_up_names.txt"_s);
    QFile made_up_file(made_up);
    ASSERT_TRUE(made_up_file.open(QIODevice::WriteOnly));
    made_up_file.write(made_up_export());
    made_up_file.close();
    const QString out = dir.filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(out));

    // The exports that fail or cannot be read are skipped by the batch and
    // named on standard error; every other one gets both protocols and the
    // conclusion.
    const QStringList exports = files_in(QStringLiteral(VILORIS_SOURCE_DIR) + u"/examples"_s) +
                                files_in(QStringLiteral(VILORIS_TEST_DATA_DIR)) + QStringList{made_up};
    QProcess cli;
    cli.start(QStringLiteral(VILORIS_CLI_PATH),
              QStringList{u"report"_s} + exports +
                  QStringList{u"--operator"_s, u"Иванова <А.А.> & \"Co\""_s, u"--date"_s, u"2026-12-01"_s,
                              u"--out-dir"_s, out, u"--kind"_s, u"all-samples,per-sample,conclusion"_s});
    ASSERT_TRUE(cli.waitForFinished(240000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());

    const QStringList protocols = files_in(out, {u"*.pdf"_s});
    EXPECT_EQ(files_in(out, {u"*.all-samples.pdf"_s}).size(), files_in(out, {u"*.per-sample.pdf"_s}).size());
    EXPECT_EQ(files_in(out, {u"*.conclusion.pdf"_s}).size(), files_in(out, {u"*.per-sample.pdf"_s}).size());
    for (const QString &name : {u"made_up_names.all-samples.pdf"_s, u"made_up_names.per-sample.pdf"_s,
                                u"made_up_names.conclusion.pdf"_s, u"demo_run.all-samples.pdf"_s,
                                u"cli_passing.per-sample.pdf"_s, u"conclusion_run.conclusion.pdf"_s})
        EXPECT_TRUE(protocols.contains(out + u'/' + name)) << name.toStdString() << "\n" << err.toStdString();

    const auto verdicts = viloris::test::run_pdfa_preflight(protocols);
    ASSERT_TRUE(verdicts) << "the preflight did not run or its report cannot be read";
    for (const QString &protocol : protocols) {
        const QString name = QFileInfo(protocol).fileName();
        const viloris::test::PreflightVerdict verdict = verdicts->value(name);
        EXPECT_TRUE(verdict.valid) << name.toStdString() << ":\n" << verdict.errors.toStdString();
        const std::optional<QString> findings = viloris::test::qpdf_check_findings(protocol);
        if (findings) {
            EXPECT_EQ(*findings, QString()) << name.toStdString();
        }
    }
}

} // namespace
