// The written PDF files: what poppler's tools read back from them, and what a
// failed write leaves behind.

#include "report/protocol_writer.h"

#include "report_fixtures.h"

#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <unistd.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::RunBuilder;

const QString OPERATOR = u"Иванова <И.И.> & Co"_s;
const QString DATE = u"2024-03-05"_s;

// Output of a poppler tool, or nothing when it is not installed or fails.
std::optional<QString> run_tool(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString info_field(const QString &info, const QString &field)
{
    for (const QString &line : info.split(u'\n')) {
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

// Two research sets, two test samples, one of them with a Cyrillic name.
RunState small_run()
{
    RunBuilder run;
    run.target(u"CYP2C19*2"_s).target(u"CYP2C19*3"_s).target(u"SLCO1B1T521C"_s);
    run.calls(u"Пациент-1"_s, u"CYP2C19*2"_s, {u"*1/*2(GA)"_s})
        .calls(u"Пациент-1"_s, u"CYP2C19*3"_s, {u"*1/*1(GG)"_s, u"*1/*3(GA)"_s})
        .calls(u"Пациент-1"_s, u"SLCO1B1T521C"_s, {u"TC"_s})
        .calls(u"B-2"_s, u"CYP2C19*2"_s, {u"*1/*1(GG)"_s})
        .calls(u"B-2"_s, u"SLCO1B1T521C"_s, {u"CC"_s});
    return run.state();
}

class WrittenProtocols : public testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"pdffonts"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdffonts, pdftotext) not installed";
        ASSERT_TRUE(dir.isValid());
        const RunState state = small_run();
        const Result<void> all = write_result_to_pdf(state, all_path(), OPERATOR, DATE);
        ASSERT_TRUE(all.has_value()) << all.error().text.toStdString();
        const Result<void> each = write_result_by_sample_to_pdf(state, by_sample_path(), OPERATOR, DATE);
        ASSERT_TRUE(each.has_value()) << each.error().text.toStdString();
    }

    QString all_path() const { return dir.filePath(u"все образцы.pdf"_s); }
    QString by_sample_path() const { return dir.filePath(u"по образцам.pdf"_s); }

    QString page_text(const QString &path, int page) const
    {
        const QString number = QString::number(page);
        return run_tool(u"pdftotext"_s, {u"-f"_s, number, u"-l"_s, number, path, u"-"_s}).value_or(QString());
    }

    QTemporaryDir dir;
};

TEST_F(WrittenProtocols, AreA4WithOnePagePerTableOrSample)
{
    const QString all = run_tool(u"pdfinfo"_s, {all_path()}).value_or(QString());
    const QString each = run_tool(u"pdfinfo"_s, {by_sample_path()}).value_or(QString());
    EXPECT_EQ(info_field(all, u"Pages"_s), u"2"_s) << "one page per research set";
    EXPECT_EQ(info_field(each, u"Pages"_s), u"4"_s) << "two samples in two sets";
    for (const QString &info : {all, each}) {
        const QString size = info_field(info, u"Page size"_s);
        EXPECT_TRUE(size.endsWith(u"(A4)"_s)) << size.toStdString();
        const QStringList numbers = size.split(u' ');
        ASSERT_GE(numbers.size(), 3);
        EXPECT_NEAR(numbers[0].toDouble(), 595.3, 0.5) << "portrait width";
        EXPECT_NEAR(numbers[2].toDouble(), 841.9, 0.5) << "portrait height";
        EXPECT_EQ(info_field(info, u"Title"_s), u"Протокол"_s);
        EXPECT_EQ(info_field(info, u"Creator"_s), u"ПО Вилорис 1.0"_s);
    }
}

// Both Carlito faces are embedded, and no other face (no bold from the
// system's files).
TEST_F(WrittenProtocols, EmbedExactlyTheTwoReportFaces)
{
    const QString fonts = run_tool(u"pdffonts"_s, {all_path()}).value_or(QString());
    QStringList names;
    for (const QString &line : fonts.split(u'\n').mid(2)) {
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        if (columns.size() < 5)
            continue;
        // The name may carry a subset prefix such as "ABCDEF+".
        names.append(columns[0].section(u'+', -1));
        EXPECT_TRUE(columns.contains(u"yes"_s)) << "embedded: " << line.toStdString();
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Carlito"_s, u"Carlito-Italic"_s})) << fonts.toStdString();
}

TEST_F(WrittenProtocols, CyrillicTextExtractsAsText)
{
    const QString first = page_text(all_path(), 1);
    for (const QString &expected : {u"Протокол"_s, u"Оператор :"_s, OPERATOR, u"Результаты исследования:"_s,
                                    u"Пациент-1"_s, u"определить нельзя"_s, u"не исследовалось"_s,
                                    u"Контроль качества ПЦР пройден по Мишени: CYP2C19*2, CYP2C19*3"_s})
        EXPECT_TRUE(first.contains(expected)) << expected.toStdString() << "\n" << first.toStdString();
    EXPECT_TRUE(page_text(all_path(), 2).contains(u"\u0441.521T>C"_s));
}

// A page holds its own content only: the next page's title is not drawn
// (clipped but present) at the bottom of the page before it.
TEST_F(WrittenProtocols, PagesHoldOnlyTheirOwnText)
{
    const QString first = page_text(all_path(), 1);
    EXPECT_EQ(first.count(u"Протокол"_s), 1) << first.toStdString();
    EXPECT_FALSE(first.contains(u"SLCO1B1"_s));
    const QString second_sample = page_text(by_sample_path(), 2);
    EXPECT_TRUE(second_sample.contains(u"Пациент-1"_s));
    EXPECT_FALSE(second_sample.contains(u"B-2"_s));
}

// A word that pdftotext -bbox-layout finds: its page (from 1), its left and
// top edges in points from the page's top left corner, its text.
struct PdfWord {
    int page = 0;
    double x = 0, y = 0;
    QString text;
};

QList<PdfWord> pdf_words(const QString &path)
{
    const QString html = run_tool(u"pdftotext"_s, {u"-bbox-layout"_s, path, u"-"_s}).value_or(QString());
    static const QRegularExpression tag(
        uR"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"_s);
    QList<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0).startsWith(u"<page"))
            ++page;
        else
            words.append(
                {page, match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3)});
    }
    return words;
}

// The top edge of the first word `text` on `page`; NaN when there is none.
double top_of(const QList<PdfWord> &words, int page, const QString &text)
{
    for (const PdfWord &word : words) {
        if (word.page == page && word.text == text)
            return word.y;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// 28 realistic names, a third of them double-barrelled, do not fit on the
// page under the title block: the table goes on on a second page. Read back
// from the PDF, every page holds whole rows only, each name with its
// genotype, and the second page's header rows start at the top margin, laid
// out as on the first page.
TEST(ContinuedProtocol, PagesHoldWholeRowsAndTheHeaderRowsStartAtTheTopMargin)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext) not installed";
    RunBuilder run;
    run.target(u"CYP2C19*2"_s)
        .samples(test::realistic_names(19) + test::double_barrelled_names(9), {u"CYP2C19*2"_s},
                 u"*1/*2(GA)"_s);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"протокол.pdf"_s);
    const Result<void> outcome = write_result_to_pdf(run.state(), path, u"Иванова Анна Сергеевна"_s, DATE);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();

    QStringList names = test::realistic_names(19) + test::double_barrelled_names(9);
    names.sort();
    const QList<PdfWord> words = pdf_words(path);
    ASSERT_FALSE(words.isEmpty());
    const int pages = words.constLast().page;
    ASSERT_GE(pages, 2) << "the table goes on";
    const double top_margin = 10 * 72 / 25.4;
    const double sample_column_end = (20 + 42) * 72 / 25.4;
    const double header_height = top_of(words, 1, u"Образец"_s) - top_of(words, 1, u"Оператор"_s);

    qsizetype done = 0;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const double header_top = top_of(words, page, u"Оператор"_s);
        if (page > 1) {
            // The first line of the first header row, not 10 mm lower.
            EXPECT_GE(header_top, top_margin);
            EXPECT_LT(header_top, top_margin + 12);
            EXPECT_NEAR(top_of(words, page, u"Образец"_s) - header_top, header_height, 0.01);
        }
        // The sample rows lie between the last column heading and the footer.
        const double rows_top = top_of(words, page, u"Определяемый"_s) + 1;
        const double rows_end = page == pages ? top_of(words, page, u"Если"_s) : 1e9;
        QList<PdfWord> row_words;
        for (const PdfWord &word : words) {
            if (word.page == page && word.y > rows_top && word.y < rows_end)
                row_words.append(word);
        }
        std::stable_sort(row_words.begin(), row_words.end(), [](const PdfWord &a, const PdfWord &b) {
            return a.y < b.y || (a.y == b.y && a.x < b.x);
        });
        QString page_names; // without spaces: lines break at them
        QStringList genotypes;
        for (const PdfWord &word : row_words) {
            if (word.x < sample_column_end)
                page_names += word.text;
            else
                genotypes.append(word.text);
        }
        QString whole_names;
        int rows = 0;
        while (whole_names.size() < page_names.size() && done + rows < names.size())
            whole_names += QString(names[done + rows++]).remove(u' ');
        EXPECT_EQ(page_names, whole_names) << "whole names, in order";
        EXPECT_EQ(genotypes, QStringList(rows, u"*1/*2(GA)"_s)) << "one genotype for each name";
        done += rows;
    }
    EXPECT_EQ(done, names.size());
}

// A run whose only samples are controls gives the per-sample protocol no
// page of its own; the engine writes one blank page.
TEST(EmptyProtocol, IsWrittenAsOneBlankPage)
{
    if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    RunBuilder run;
    run.target(u"SLCO1B1T521C"_s).control(u"PKO-1"_s, u"SLCO1B1T521C"_s, {u"TT"_s});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"пусто.pdf"_s);

    const Result<void> outcome = write_result_by_sample_to_pdf(run.state(), path, OPERATOR, DATE);

    ASSERT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
    const QString info = run_tool(u"pdfinfo"_s, {path}).value_or(QString());
    EXPECT_EQ(info_field(info, u"Pages"_s), u"1"_s);
    EXPECT_TRUE(run_tool(u"pdftotext"_s, {path, u"-"_s}).value_or(u"x"_s).trimmed().isEmpty());
}

struct SaveFailureCase {
    const char *name;
    // Prepares the folder and gives the path to write to.
    std::function<QString(const QDir &)> target;
    QString error;
    bool needs_permissions; // root ignores them
};
VILORIS_PRINT_CASE_NAME(SaveFailureCase)

class SaveFailure : public testing::TestWithParam<SaveFailureCase> {};

TEST_P(SaveFailure, ReturnsTheSystemReasonAndLeavesNoFile)
{
    if (GetParam().needs_permissions && geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = GetParam().target(QDir(dir.path()));
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const Result<void> outcome = write_result_to_pdf(small_run(), path, OPERATOR, DATE);

    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().text, GetParam().error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before)
        << "no protocol and no temporary file left behind";
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailure,
    testing::Values(
        // The chosen folder does not exist.
        SaveFailureCase{"folder_missing", [](const QDir &dir) { return dir.filePath(u"нет/протокол.pdf"_s); },
                        qt_error_string(ENOENT), false},
        // A file stands where the folder should be: fails for root too.
        SaveFailureCase{"folder_is_a_file",
                        [](const QDir &dir) {
                            QFile file(dir.filePath(u"файл"_s));
                            file.open(QIODevice::WriteOnly);
                            return dir.filePath(u"файл/протокол.pdf"_s);
                        },
                        qt_error_string(ENOTDIR), false},
        // The path names a folder.
        SaveFailureCase{"path_is_a_folder",
                        [](const QDir &dir) {
                            dir.mkdir(u"протокол.pdf"_s);
                            return dir.filePath(u"протокол.pdf"_s);
                        },
                        // Qt's own reason: it refuses before asking the system.
                        u"Filename refers to a directory"_s, false},
        // The folder is read-only.
        SaveFailureCase{"folder_read_only",
                        [](const QDir &dir) {
                            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
                            return dir.filePath(u"протокол.pdf"_s);
                        },
                        qt_error_string(EACCES), true}),
    test::CaseName());

// An existing protocol of that name is replaced only by a complete one.
TEST(SaveOverExistingFile, FailedWriteKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"протокол.pdf"_s);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier protocol");
    old.close();
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);

    const Result<void> outcome = write_result_by_sample_to_pdf(small_run(), path, OPERATOR, DATE);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().text, qt_error_string(EACCES));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "earlier protocol");
}

// The same for root: a file in /proc can be neither replaced nor have a
// temporary file put beside it, whoever asks.
TEST(SaveOverExistingFile, FailedWriteKeepsAFileRootCannotReplace)
{
    const QString path = u"/proc/version"_s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc/version";
    const QByteArray before = file.readAll();
    file.close();

    const Result<void> outcome = write_result_to_pdf(small_run(), path, OPERATOR, DATE);

    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().text.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(SaveOverExistingFile, SuccessfulWriteReplacesTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"протокол.pdf"_s);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier protocol");
    old.close();

    const Result<void> outcome = write_result_to_pdf(small_run(), path, OPERATOR, DATE);

    EXPECT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().startsWith("%PDF-"));
}

} // namespace
} // namespace viloris
