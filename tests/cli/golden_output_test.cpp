// The whole output of `viloris-cli analyze` and `viloris-cli analyze --json`
// for a few exports, compared byte for byte with golden files: the pane
// texts, the control table, the per-target statuses, every well's call and
// the protocol rows. Any change to what the program says about a run shows
// here as a diff of the golden file.
//
// The command runs in the checkout's root with the export's path relative to
// it, so the path that the output repeats ("Загружен файл ...", "file") is the
// same wherever the checkout lives.
//
// The golden files were generated once from a build that the other tests had
// passed. To regenerate them deliberately, after a change that is meant to
// alter the output, run from the checkout's root for every case below
//
//   build/src/cli/viloris-cli analyze EXPORT        > tests/data/golden/CASE.txt
//   build/src/cli/viloris-cli analyze EXPORT --json > tests/data/golden/CASE.json
//   build/src/cli/viloris-cli analyze EXPORT --results-csv tests/data/golden/CASE.csv
//
// and, for the runs that pass, the protocols' text as pdftotext lays it out:
//
//   build/src/cli/viloris-cli report EXPORT --operator "Иванова А. А."
//       --date 2026-12-01 --all-samples /tmp/a.pdf --per-sample /tmp/p.pdf   (one line)
//   pdftotext -layout -enc UTF-8 /tmp/a.pdf tests/data/golden/CASE.all-samples.txt
//   pdftotext -layout -enc UTF-8 /tmp/p.pdf tests/data/golden/CASE.per-sample.txt
//
// (EXPORT as written in the case, relative to the root) and read the diff
// before committing it: every changed line is a change that the laboratory
// will see.
//
// The conclusion's text (ConclusionText below) follows the knowledge base:
// after a change of its texts, regenerate its golden files with
//
//   VILORIS_WRITE_GOLDEN=1 build/tests/cli/cli_tests --gtest_filter='Conclusion*'
//
// which writes tests/data/golden/CASE.conclusion.txt from the program's
// output (the same report --conclusion and pdftotext -layout -enc UTF-8 as
// above) instead of comparing, and then read the diff the same way.

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSourceDir = QStringLiteral(VILORIS_SOURCE_DIR);

struct GoldenCase {
    const char *name;        // the golden files' base name in tests/data/golden
    const char *export_path; // relative to the checkout's root
    int exit_status;
};
VILORIS_PRINT_CASE_NAME(GoldenCase)

struct Output {
    int status = -1;
    QByteArray out;
};

Output run_in_root(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setWorkingDirectory(kSourceDir);
    // None of these outputs holds a system text, but the locale is fixed all
    // the same so that the files cannot depend on the machine's language.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    p.setProcessEnvironment(env);
    p.start();
    // Why a program did not run or finish, where it once failed to start
    // under Wine.
    EXPECT_TRUE(p.waitForFinished(60000))
        << p.errorString().toStdString() << " (error " << int(p.error()) << ')';
    return {p.exitCode(), p.readAllStandardOutput()};
}

Output analyze(const QString &export_path, const QStringList &options)
{
    return run_in_root(QStringLiteral(VILORIS_CLI_PATH), QStringList{u"analyze"_s, export_path} + options);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QByteArray golden(const char *name, const char *extension)
{
    QFile file(kSourceDir + u"/tests/data/golden/"_s + QString::fromUtf8(name) +
               QString::fromUtf8(extension));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll();
}

class GoldenOutput : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenOutput, TextIsTheGoldenFile)
{
    const GoldenCase &c = GetParam();
    const Output run = analyze(QString::fromUtf8(c.export_path), {});
    EXPECT_EQ(run.status, c.exit_status);
    // Compared as text so that a difference prints readably.
    EXPECT_EQ(QString::fromUtf8(run.out), QString::fromUtf8(golden(c.name, ".txt")));
}

TEST_P(GoldenOutput, JsonIsTheGoldenFile)
{
    const GoldenCase &c = GetParam();
    const Output run = analyze(QString::fromUtf8(c.export_path), {u"--json"_s});
    EXPECT_EQ(run.status, c.exit_status);
    EXPECT_EQ(QString::fromUtf8(run.out), QString::fromUtf8(golden(c.name, ".json")));
}

TEST_P(GoldenOutput, ResultsCsvIsTheGoldenFile)
{
    const GoldenCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(u"results.csv"_s);
    const Output run = analyze(QString::fromUtf8(c.export_path), {u"--results-csv"_s, csv});
    EXPECT_EQ(run.status, c.exit_status);
    EXPECT_EQ(QString::fromUtf8(read_file(csv)), QString::fromUtf8(golden(c.name, ".csv")));
}

// The protocols' words, in pdftotext's layout of the pages: any change of a
// printed text, of a line or page break, or of the order of rows shows here.
TEST_P(GoldenOutput, ProtocolTextIsTheGoldenFile)
{
    const GoldenCase &c = GetParam();
    if (c.exit_status != 0)
        GTEST_SKIP() << "no protocol for a run that did not pass";
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext) not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString all_samples = dir.filePath(u"a.pdf"_s);
    const QString per_sample = dir.filePath(u"p.pdf"_s);
    const Output run = run_in_root(QStringLiteral(VILORIS_CLI_PATH),
                                   {u"report"_s, QString::fromUtf8(c.export_path), u"--operator"_s,
                                    u"Иванова А. А."_s, u"--date"_s, u"2026-12-01"_s, u"--all-samples"_s,
                                    all_samples, u"--per-sample"_s, per_sample});
    ASSERT_EQ(run.status, 0);
    for (const auto &[pdf, extension] :
         {std::pair{all_samples, ".all-samples.txt"}, std::pair{per_sample, ".per-sample.txt"}}) {
        SCOPED_TRACE(extension);
        const QString text = pdf + u".txt"_s;
        ASSERT_EQ(run_in_root(pdftotext, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, text}).status, 0);
        EXPECT_EQ(QString::fromUtf8(read_file(text)), QString::fromUtf8(golden(c.name, extension)));
    }
}

// The conclusion's words for exports whose samples have what it must say: a
// gene determined and one not (a target without a call, a target that
// failed its control), a drug that two genes decide, a finding of two
// genes, a name with mark-up characters.
class ConclusionText : public testing::TestWithParam<GoldenCase> {};

TEST_P(ConclusionText, IsTheGoldenFile)
{
    const GoldenCase &c = GetParam();
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext) not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(u"c.pdf"_s);
    const Output run =
        run_in_root(QStringLiteral(VILORIS_CLI_PATH),
                    {u"report"_s, QString::fromUtf8(c.export_path), u"--operator"_s, u"Иванова А. А."_s,
                     u"--date"_s, u"2026-12-01"_s, u"--conclusion"_s, pdf});
    ASSERT_EQ(run.status, c.exit_status);
    const QString text = pdf + u".txt"_s;
    ASSERT_EQ(run_in_root(pdftotext, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, text}).status, 0);
    if (qEnvironmentVariableIsSet("VILORIS_WRITE_GOLDEN")) {
        QFile golden_file(kSourceDir + u"/tests/data/golden/"_s + QString::fromUtf8(c.name) +
                          u".conclusion.txt"_s);
        ASSERT_TRUE(golden_file.open(QIODevice::WriteOnly)) << golden_file.fileName().toStdString();
        golden_file.write(read_file(text));
        GTEST_SKIP() << "written: " << golden_file.fileName().toStdString();
    }
    EXPECT_EQ(QString::fromUtf8(read_file(text)), QString::fromUtf8(golden(c.name, ".conclusion.txt")));
}

INSTANTIATE_TEST_SUITE_P(Exports, ConclusionText,
                         testing::Values(
                             // CYP2C19 *1/*2 and a CYP2C19*2 without a call; CES1 failing on
                             // its NTC; warfarin from CYP2C9 and VKORC1; F2 and F5 both
                             // heterozygous; "K-02 <R&D>".
                             GoldenCase{"conclusion_run", "tests/data/conclusion_run.txt", 0},
                             // The README's demo run: CYP2C19*2 alone (the gene's other
                             // targets not examined) and SLCO1B1, a sample without a call.
                             GoldenCase{"demo_run", "examples/demo_run.txt", 0}),
                         [](const testing::TestParamInfo<GoldenCase> &row) {
                             return std::string(row.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Exports, GoldenOutput,
                         testing::Values(
                             // The demo run of the README: two research sets, four samples.
                             GoldenCase{"demo_run", "examples/demo_run.txt", 0},
                             // Applied Biosystems 7500, comma-separated, run information above the header.
                             GoldenCase{"abi7500_run", "tests/data/abi7500_run.csv", 0},
                             // CFX96 with Russian software, Windows-1251.
                             GoldenCase{"cfx96_ru_cp1251", "tests/data/cfx96_ru_cp1251.txt", 0},
                             // One target passes and one fails on its NTC: the partial verdict.
                             GoldenCase{"cli_partial", "tests/data/cli_partial.txt", 0},
                             // No target passes: the filled table, no protocol rows.
                             GoldenCase{"cli_failing", "tests/data/cli_failing.txt", 1},
                             // The reader names a target without sample names, then stops at a
                             // well without its HEX row: two messages, the empty table.
                             GoldenCase{"cli_reader_stops", "tests/data/cli_reader_stops.txt", 1}),
                         [](const testing::TestParamInfo<GoldenCase> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
