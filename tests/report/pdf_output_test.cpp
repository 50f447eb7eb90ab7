// The written PDF files: what poppler's tools read back from them, and what a
// failed write leaves behind.

#include "report/protocol_writer.h"

#include "report/pagination.h"
#include "report/pdf_output.h"
#include "report/report_fonts.h"

#include "report_fixtures.h"

#include "pdfa_preflight.h"

#include "qt_printers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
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

// Names as an export may hold them, and how both protocols print them:
// Latin words where the face has ligatures (tt, ti, ffi, fl, ft), Cyrillic
// and Greek as written; characters that do not show, and those the report
// faces cannot draw (Hebrew, an emoji), as their codes. What a search or a
// copy of the PDF finds is what the page shows, and no face but the two
// report faces is embedded: nothing is set in a fallback font or as a box.
TEST(NamesInProtocols, ExtractAsPrintedAndPrintOnlyInTheReportFaces)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"pdffonts"_s).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdffonts) not installed";
    const struct {
        QString name;
        QString printed;
    } names[] = {
        {u"Matthews"_s, u"Matthews"_s},
        {u"Patient 017"_s, u"Patient 017"_s},
        {u"office fluffy Stift"_s, u"office fluffy Stift"_s},
        {u"Фёдорова А.П."_s, u"Фёдорова А.П."_s},
        {u"Ωμέγα"_s, u"Ωμέγα"_s},
        {u"ОБР-\u202E123-45"_s, u"ОБР-‹U+202E›123-45"_s},
        {u"S-\u200B01"_s, u"S-‹U+200B›01"_s},
        {u"\u05E9\u05DC"_s, u"‹U+05E9›‹U+05DC›"_s},
        {u"\U0001F600x"_s, u"‹U+1F600›x"_s},
    };
    RunBuilder run;
    run.target(u"CYP2C19*2"_s);
    for (const auto &n : names)
        run.calls(n.name, u"CYP2C19*2"_s, {u"*1/*2(GA)"_s});
    const RunState state = run.state();
    const QString operator_name = u"Иванова\u200B А.А."_s;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString all = dir.filePath(u"all.pdf"_s);
    const QString each = dir.filePath(u"each.pdf"_s);
    ASSERT_TRUE(write_result_to_pdf(state, all, operator_name, DATE).has_value());
    ASSERT_TRUE(write_result_by_sample_to_pdf(state, each, operator_name, DATE).has_value());
    for (const QString &path : {all, each}) {
        const QString text = run_tool(u"pdftotext"_s, {path, u"-"_s}).value_or(QString());
        const QStringList lines = text.split(u'\n');
        for (const auto &n : names)
            EXPECT_TRUE(lines.contains(n.printed)) << n.printed.toStdString() << " in\n"
                                                   << text.toStdString();
        EXPECT_TRUE(lines.contains(u"Иванова‹U+200B› А.А."_s)) << text.toStdString();
        const QString fonts = run_tool(u"pdffonts"_s, {path}).value_or(QString());
        QStringList faces;
        for (const QString &line : fonts.split(u'\n').mid(2)) {
            if (!line.isEmpty())
                faces.append(line.section(u' ', 0, 0).section(u'+', -1));
        }
        faces.sort();
        EXPECT_EQ(faces, (QStringList{u"Carlito"_s, u"Carlito-Italic"_s})) << fonts.toStdString();
    }
}

// Before a protocol is signed off, the operator learns which names print
// with codes, and why; names that print as written give nothing.
TEST(NamesInProtocols, NamesPrintedWithCodesAreToldBeforeSaving)
{
    RunBuilder run;
    run.target(u"CYP2C19*2"_s).target(u"SLCO1B1T521C"_s);
    for (const QString &name : {u"S-01"_s, u"S-\u200B01"_s, u"\u05E9\u05DC"_s})
        run.calls(name, u"CYP2C19*2"_s, {u"*1/*2(GA)"_s}).calls(name, u"SLCO1B1T521C"_s, {u"TC"_s});
    const RunState state = run.state();
    EXPECT_EQ(
        names_printed_with_codes(state, u"Иванова А.А."_s),
        (QStringList{u"Образец «S-‹U+200B›01»: символы U+200B невидимы или их нет в шрифте протокола, в "
                     u"протоколе вместо них напечатаны их коды."_s,
                     u"Образец «‹U+05E9›‹U+05DC›»: символы U+05E9, U+05DC невидимы или их нет в шрифте "
                     u"протокола, в протоколе вместо них напечатаны их коды."_s}))
        << "each name once, though it is in two research sets";
    EXPECT_EQ(names_printed_with_codes(state, u"Иванова\u00A0А.А."_s).size(), 3);
    RunBuilder plain;
    plain.target(u"CYP2C19*2"_s).calls(u"Ωμέγα Matthews"_s, u"CYP2C19*2"_s, {u"*1/*2(GA)"_s});
    EXPECT_TRUE(names_printed_with_codes(plain.state(), u"Иванова А.А."_s).isEmpty());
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
                 GenotypeCall::Heterozygote);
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

// The number of pages of a PDF file.
int page_count(const QString &path)
{
    return info_field(run_tool(u"pdfinfo"_s, {path}).value_or(QString()), u"Pages"_s).toInt();
}

// The text pdftotext finds on one page, read on its own with -f N -l N, the
// way a search of the file finds it.
QString text_of_page(const QString &path, int page)
{
    const QString number = QString::number(page);
    return run_tool(u"pdftotext"_s, {u"-f"_s, number, u"-l"_s, number, path, u"-"_s}).value_or(QString());
}

// A row taller than a page runs over pages of its own. Qt draws a page of a
// document together with lines of the pages around it, clipped away on paper
// but present as text; a search of the PDF would then find words of the
// name, or the next page's header rows, on the wrong page. Every word of the
// name must be found exactly once, on its own page, the pages in order, and
// the header rows once on every page.
TEST(TallRowProtocol, EachPageHoldsOnlyItsOwnLines)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) not installed";
    // 30 KB of numbered words: each can be told from every other.
    const int word_count = 4000;
    QStringList words;
    for (int i = 1; i <= word_count; ++i)
        words.append(u"w%1"_s.arg(i, 5, 10, QChar(u'0')));
    const QString name = words.join(u' ');
    ASSERT_GE(name.toUtf8().size(), 10 * 1024);
    const struct {
        const char *what;
        bool per_sample;
    } cases[] = {{"all samples", false}, {"per sample", true}};
    for (const auto &[what, per_sample] : cases) {
        SCOPED_TRACE(what);
        RunBuilder run;
        run.target(u"CYP2C19*2"_s)
            .calls(u"Аксёнова Анна 1950"_s, u"CYP2C19*2"_s, {u"*1/*1(GG)"_s})
            .calls(name, u"CYP2C19*2"_s, {u"*1/*2(GA)"_s})
            .calls(u"Яковлева Яна 1960"_s, u"CYP2C19*2"_s, {u"*2/*2(AA)"_s});
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(u"протокол.pdf"_s);
        const Result<void> written = per_sample
                                         ? write_result_by_sample_to_pdf(run.state(), path, OPERATOR, DATE)
                                         : write_result_to_pdf(run.state(), path, OPERATOR, DATE);
        ASSERT_TRUE(written) << written.error().text.toStdString();
        const int pages = page_count(path);
        ASSERT_GT(pages, 10) << "the name runs over many pages";

        static const QRegularExpression numbered(uR"(\bw(\d{5})\b)"_s);
        int next = 1;
        for (int page = 1; page <= pages; ++page) {
            const QString text = text_of_page(path, page);
            for (const QRegularExpressionMatch &match : numbered.globalMatch(text)) {
                const int number = match.captured(1).toInt();
                ASSERT_EQ(number, next) << "page " << page << " holds w" << number << " out of its place";
                ++next;
            }
            EXPECT_EQ(text.count(u"Оператор"_s), 1) << "header rows once on page " << page;
        }
        EXPECT_EQ(next, word_count + 1) << "every word of the name once";
        const QString whole = run_tool(u"pdftotext"_s, {path, u"-"_s}).value_or(QString());
        EXPECT_EQ(whole.count(u"*1/*2(GA)"_s), 1);
        EXPECT_EQ(whole.count(u"Если"_s), per_sample ? 3 : 1) << "one footer per table";
    }
}

// A name of 60,000 characters without a space, longer than many pages: it is
// broken wherever a line is full, and the pages hold all of it, in order and
// each line once (none drawn again on the page after its own), in both
// protocols.
TEST(TallRowProtocol, AnUnbrokenNameLosesNoCharacter)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) not installed";
    QString name;
    for (int i = 1; name.size() < 60000; ++i)
        name += u"ж%1"_s.arg(i, 5, 10, QChar(u'0'));
    for (const bool per_sample : {false, true}) {
        SCOPED_TRACE(per_sample ? "per sample" : "all samples");
        RunBuilder run;
        run.target(u"CYP2C19*2"_s)
            .calls(u"Аксёнова Анна 1950"_s, u"CYP2C19*2"_s, {u"*1/*1(GG)"_s})
            .calls(name, u"CYP2C19*2"_s, {u"*1/*2(GA)"_s});
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(u"протокол.pdf"_s);
        const Result<void> written = per_sample
                                         ? write_result_by_sample_to_pdf(run.state(), path, OPERATOR, DATE)
                                         : write_result_to_pdf(run.state(), path, OPERATOR, DATE);
        ASSERT_TRUE(written) << written.error().text.toStdString();
        ASSERT_GT(page_count(path), 10) << "the name runs over many pages";
        // pdftotext gives each printed line a line of its own; the name's
        // lines, between the header rows repeated on each page, hold only
        // its letters and digits.
        const QString whole = run_tool(u"pdftotext"_s, {path, u"-"_s}).value_or(QString());
        static const QRegularExpression name_line(u"^[ж0-9]+$"_s);
        QString printed;
        for (const QString &line : whole.split(u'\n')) {
            if (name_line.match(line).hasMatch())
                printed += line;
        }
        EXPECT_EQ(printed.size(), name.size());
        EXPECT_TRUE(printed == name) << "the name, every character in its place";
        EXPECT_EQ(whole.count(u"*1/*2(GA)"_s), 1);
    }
}

// A table whose rows fill the page leaves no room for the footer: the
// table's last row goes on to the next page, under the header rows at the
// top margin, and the footer follows it there. The footer never stands on a
// page without a row above it, and no row is left without its genotype.
// Rows of 30 to 48 lines end the table at every height near the page's end.
TEST(FullPageProtocol, TheFooterTakesTheLastRowAlong)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) not installed";
    const double top_margin = 10 * 72 / 25.4;
    int shared = 0;
    for (int lines = 30; lines <= 48; ++lines) {
        SCOPED_TRACE("a row of " + std::to_string(lines) + " lines");
        // One word a line in the 42 mm column.
        const QString tall = QStringList(lines, u"Константинопольская"_s).join(u' ') + u" Z9"_s;
        RunBuilder run;
        run.target(u"CYP2C19*2"_s)
            .calls(u"Аксёнова Анна 1950"_s, u"CYP2C19*2"_s, {u"*1/*1(GG)"_s})
            .calls(tall, u"CYP2C19*2"_s, {u"*1/*2(GA)"_s});
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(u"протокол.pdf"_s);
        const Result<void> written = write_result_to_pdf(run.state(), path, OPERATOR, DATE);
        ASSERT_TRUE(written) << written.error().text.toStdString();
        const int pages = page_count(path);
        ASSERT_GE(pages, 1);
        ASSERT_LE(pages, 2);
        const QList<PdfWord> words = pdf_words(path);
        // The footer, the tall row's last word and its genotype share the last page.
        EXPECT_FALSE(std::isnan(top_of(words, pages, u"Если"_s)));
        EXPECT_FALSE(std::isnan(top_of(words, pages, u"Z9"_s)));
        EXPECT_FALSE(std::isnan(top_of(words, pages, u"*1/*2(GA)"_s)));
        if (pages == 1)
            continue;
        ++shared;
        EXPECT_TRUE(std::isnan(top_of(words, 1, u"Если"_s))) << "no footer on the first page";
        EXPECT_FALSE(std::isnan(top_of(words, 1, u"*1/*1(GG)"_s))) << "the first row stays";
        EXPECT_TRUE(std::isnan(top_of(words, 2, u"Протокол"_s))) << "no title block on the next page";
        const double header_top = top_of(words, 2, u"Оператор"_s);
        EXPECT_GE(header_top, top_margin);
        EXPECT_LT(header_top, top_margin + 12) << "the header rows start at the top margin";
    }
    EXPECT_GT(shared, 0) << "some row fills the page";
}

// The words of every page of `pdf`, as pdftotext -bbox gives them: text and
// box, one line per word, pages separated by an empty line.
QStringList page_words(const QByteArray &pdf, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"page-words.pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    const QString html = run_tool(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s}).value_or(QString());
    static const QRegularExpression word(
        uR"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    QStringList pages;
    for (const QRegularExpressionMatch &match : word.globalMatch(html)) {
        if (match.captured(0).startsWith(u"<page"))
            pages.append(QString());
        else if (!pages.isEmpty())
            pages.last() += match.captured(5) + u' ' + match.captured(1) + u' ' + match.captured(2) + u' ' +
                            match.captured(3) + u' ' + match.captured(4) + u'\n';
    }
    return pages;
}

QByteArray printed(const ElementList &elements)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(print_document(elements, buffer));
    return pdf;
}

// The pages of a per-sample protocol of one section differ in the sample's
// row only, and the printer fills the previous page's document with the next
// sample instead of building it anew. Each page must come out exactly as the
// same page printed on its own: names of one to several lines (the row and
// the table grow and shrink), mark-up characters, a name taller than a page
// (which takes the general way), sections with other targets in between.
TEST(PerSampleProtocol, RefilledPagesMatchPagesPrintedOnTheirOwn)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext) not installed";
    QStringList names = test::realistic_names(4) + test::double_barrelled_names(3);
    names +=
        {u"A"_s, u"<b>R&D</b> \"Lab\""_s, QStringList(70, u"Константинопольская"_s).join(u' '), u"Б-2"_s};
    RunBuilder run;
    run.target(u"CYP2C19*2"_s).target(u"CYP2C19*3"_s).target(u"SLCO1B1T521C"_s);
    const QStringList genotypes = {u"*1/*1(GG)"_s, u"*1/*2(GA)"_s, u"*2/*2(AA)"_s};
    for (qsizetype i = 0; i < names.size(); ++i) {
        run.calls(names[i], u"CYP2C19*2"_s, {genotypes[i % 3]});
        if (i % 2 == 0)
            run.calls(names[i], u"CYP2C19*3"_s, {u"*1/*1(GG)"_s});
        if (i % 3 == 0)
            run.calls(names[i], u"SLCO1B1T521C"_s, {u"CC"_s});
    }
    const ElementList elements = build_result_by_sample_document(run.state(), OPERATOR, DATE);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList whole = page_words(printed(elements), dir);
    QStringList one_by_one;
    for (const ElementList &part : split_at_page_breaks(elements))
        one_by_one += page_words(printed(part), dir);
    ASSERT_GT(whole.size(), names.size());
    ASSERT_EQ(whole.size(), one_by_one.size());
    for (qsizetype page = 0; page < whole.size(); ++page)
        EXPECT_EQ(whole[page], one_by_one[page]) << "page " << page + 1;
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

// Made-up names that stretch a protocol: Greek, Cyrillic with Ё, XML's
// special characters, and 20 double-barrelled names that wrap onto several
// lines, so the all-samples table runs over several pages.
RunState stretching_run()
{
    RunBuilder run;
    run.target(u"CYP2C19*2"_s).target(u"SLCO1B1T521C"_s);
    QStringList names = {u"Παπαδοπούλου Ελένη Γεωργίου 1961"_s, u"Ёлкина-Щербакова Юлия Эдуардовна 1987"_s,
                         u"Smith & Sons <test> \"A\""_s};
    names += test::double_barrelled_names(20);
    for (const QString &name : names)
        run.calls(name, u"CYP2C19*2"_s, {u"*1/*2(GA)"_s}).calls(name, u"SLCO1B1T521C"_s, {u"TC"_s});
    return run.state();
}

const PdfInfoEntries STRETCHING_INFORMATION = {
    {"Subject", u"Оператор: Иванова <И.И.> & Co; дата исследования: 2024-03-05"_s},
    {"Keywords",
     u"план <1> & 'x'.txt; SHA-256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s}};

// The preflight passes both protocols of the stretching run, one of them
// anchored in an archive, and fails a PDF that Qt writes without the PDF/A
// setting and the anchored protocol with its schema's description blanked
// out (PDF/A-1 admits no property of an undescribed schema): the check can
// fail, on the anchor too.
TEST(PdfAProtocol, PassesThePreflightThatAPlainQtPdfFails)
{
    if (const QString missing = test::preflight_unavailable(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RunState state = stretching_run();
    const QString all = dir.filePath(u"all.pdf"_s);
    const QString each = dir.filePath(u"each.pdf"_s);
    ASSERT_TRUE(
        write_document_to_pdf(build_result_document(state, OPERATOR, DATE), all, STRETCHING_INFORMATION));
    const ArchiveAnchor anchor{7, u"0b9a8f7e6d5c4b3a29180f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a"_s};
    ASSERT_TRUE(write_document_to_pdf(build_result_by_sample_document(state, OPERATOR, DATE), each,
                                      STRETCHING_INFORMATION, anchor));
    QFile each_file(each);
    ASSERT_TRUE(each_file.open(QIODevice::ReadOnly));
    QByteArray bytes = each_file.readAll();
    EXPECT_EQ(read_pdf_archive_anchor(bytes).value_or(std::nullopt), std::optional(anchor));
    // The description blanked with spaces, so that every offset stays.
    const qsizetype schema = bytes.indexOf("<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=");
    const qsizetype schema_end =
        bytes.indexOf("</rdf:Description>", schema) + qsizetype(sizeof("</rdf:Description>") - 1);
    ASSERT_GT(schema, 0);
    bytes.replace(schema, schema_end - schema, QByteArray(schema_end - schema, ' '));
    const QString undescribed = dir.filePath(u"undescribed.pdf"_s);
    QFile undescribed_file(undescribed);
    ASSERT_TRUE(undescribed_file.open(QIODevice::WriteOnly));
    ASSERT_EQ(undescribed_file.write(bytes), bytes.size());
    undescribed_file.close();
    const QString plain = dir.filePath(u"plain.pdf"_s);
    {
        QPdfWriter writer(plain);
        writer.setTitle(PROTOCOL_PDF_TITLE);
        QPainter painter(&writer);
        painter.setFont(QFont(PDFFONTNAME, 11));
        painter.drawText(QPointF(100, 100), u"Протокол"_s);
    }
    const auto verdicts = test::run_pdfa_preflight({all, each, plain, undescribed});
    ASSERT_TRUE(verdicts) << "the preflight did not run or its report cannot be read";
    EXPECT_TRUE(verdicts->value(u"all.pdf"_s).valid) << verdicts->value(u"all.pdf"_s).errors.toStdString();
    EXPECT_TRUE(verdicts->value(u"each.pdf"_s).valid) << verdicts->value(u"each.pdf"_s).errors.toStdString();
    EXPECT_FALSE(verdicts->value(u"plain.pdf"_s).valid);
    EXPECT_FALSE(verdicts->value(u"plain.pdf"_s).errors.isEmpty());
    EXPECT_FALSE(verdicts->value(u"undescribed.pdf"_s).valid);
    EXPECT_TRUE(verdicts->value(u"undescribed.pdf"_s).errors.contains(u"http://ns.viloris.ru/archive/1.0/"_s))
        << verdicts->value(u"undescribed.pdf"_s).errors.toStdString();
    const QString pages = info_field(run_tool(u"pdfinfo"_s, {all}).value_or(QString()), u"Pages"_s);
    EXPECT_GT(pages.toInt(), 2) << "the long names make the tables run over several pages";
}

// A control character in the operator's name or the export's file name has
// no form in the XMP copy of the document information; both show it as its
// code, as the page does, and the file stays PDF/A.
TEST(PdfAProtocol, ControlCharactersInNamesKeepTheFileValid)
{
    if (const QString missing = test::preflight_unavailable(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RunState state = small_run();
    state.export_path = u"/runs/план\u0007.txt"_s;
    state.export_bytes = "export"_ba;
    const QString path = dir.filePath(u"all.pdf"_s);
    ASSERT_TRUE(write_result_to_pdf(state, path, u"Иванова\u0001 А.А."_s, DATE));
    const auto verdicts = test::run_pdfa_preflight({path});
    ASSERT_TRUE(verdicts) << "the preflight did not run or its report cannot be read";
    EXPECT_TRUE(verdicts->value(u"all.pdf"_s).valid) << verdicts->value(u"all.pdf"_s).errors.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<PdfInfoEntries> information = read_pdf_document_info(file.readAll());
    ASSERT_TRUE(information.has_value());
    EXPECT_EQ(pdf_info_value(*information, "Subject"),
              u"Оператор: Иванова‹U+0001› А.А.; дата исследования: 2024-03-05"_s);
    EXPECT_TRUE(pdf_info_value(*information, "Keywords")
                    .value_or(QString())
                    .startsWith(u"план‹U+0007›.txt; SHA-256 "_s));
}

// What the program does to Qt's file, the fonts' subset names and the
// information update, changes no printed character, keeps the file sound,
// and adds one section that holds the information object alone, under Qt's
// /ID and /Root.
TEST(PdfAProtocol, FinishingQtsFileKeepsItsTextAndAddsOnlyTheInformation)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"pdffonts"_s).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdffonts) not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ElementList elements = build_result_document(stretching_run(), OPERATOR, DATE);
    const QString qt_file = dir.filePath(u"qt.pdf"_s);
    const QString final_file = dir.filePath(u"final.pdf"_s);
    {
        QFile file(qt_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(print_document(elements, file));
    }
    ASSERT_TRUE(write_document_to_pdf(elements, final_file, STRETCHING_INFORMATION));

    const QStringList layout = {u"-layout"_s, u"-enc"_s, u"UTF-8"_s};
    const QString qt_text =
        run_tool(u"pdftotext"_s, layout + QStringList{qt_file, u"-"_s}).value_or(QString());
    EXPECT_FALSE(qt_text.isEmpty());
    EXPECT_EQ(run_tool(u"pdftotext"_s, layout + QStringList{final_file, u"-"_s}).value_or(QString()),
              qt_text);

    // pdffonts names each font by its /BaseFont: now with the subset tag.
    const QString fonts = run_tool(u"pdffonts"_s, {final_file}).value_or(QString());
    static const QRegularExpression tagged(uR"(^[A-Z]{6}\+Carlito(-Italic)? )"_s,
                                           QRegularExpression::MultilineOption);
    EXPECT_EQ(int(fonts.split(u'\n').mid(2).filter(tagged).size()), 2) << fonts.toStdString();

    if (const std::optional<QString> findings = test::qpdf_check_findings(final_file)) {
        EXPECT_EQ(*findings, QString());
    }

    QFile file(final_file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    const qsizetype last_xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype first_xref = pdf.indexOf("\nxref\n");
    ASSERT_LT(first_xref, last_xref) << "Qt's section and the update";
    const QByteArray update = pdf.mid(last_xref);
    static const QRegularExpression one_entry(uR"(^\nxref\n\d+ 1\n\d{10} 00000 n \ntrailer\n)"_s);
    EXPECT_TRUE(one_entry.match(QString::fromLatin1(update)).hasMatch()) << update.toStdString();
    // Qt's trailer /ID and /Root are the update's too.
    static const QRegularExpression id_and_root(
        uR"(/Root (\d+ 0 R)|/ID ?\[ ?<([0-9a-fA-F]+)> ?<([0-9a-fA-F]+)> ?\])"_s);
    const auto entries_of = [](const QByteArray &trailer) {
        QStringList found;
        for (auto it = id_and_root.globalMatch(QString::fromLatin1(trailer)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            found.append(match.captured(1) + match.captured(2).toLower() + match.captured(3).toLower());
        }
        return found;
    };
    const QByteArray qt_trailer = pdf.mid(first_xref, last_xref - first_xref);
    EXPECT_EQ(entries_of(update).size(), 2) << update.toStdString();
    EXPECT_EQ(entries_of(update), entries_of(qt_trailer.mid(qt_trailer.lastIndexOf("trailer"))));
    EXPECT_EQ(read_pdf_document_info(pdf).value_or(PdfInfoEntries{}).size(), 6);
}

} // namespace
} // namespace viloris
