// The direct path (FlowLayout and the PDF writer of its own) against Qt's text
// documents and PDF engine, for the same element lists: the same pages, the
// same fonts, and every word that pdftotext finds in the same place.

#include "report/pdf_output.h"

#include "catalogue/assay_catalogue.h"
#include "report/protocol_writer.h"

#include "report_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::RunBuilder;

struct Word {
    QString text;
    double x_min, y_min, x_max, y_max;
};

struct Extracted {
    QList<QList<Word>> pages;
    QString fonts; // pdffonts' table without the object numbers
};

std::optional<QByteArray> run_tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

Extracted extract(const QByteArray &pdf, const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();
    Extracted out;
    const QString boxes =
        QString::fromUtf8(run_tool(u"pdftotext"_s, {u"-bbox-layout"_s, path, u"-"_s}).value());
    static const QRegularExpression word_pattern(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    for (const QString &page : boxes.split(u"<page "_s).mid(1)) {
        QList<Word> words;
        for (const QRegularExpressionMatch &m : word_pattern.globalMatch(page))
            words.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                          m.captured(3).toDouble(), m.captured(4).toDouble()});
        // pdftotext's reading order may follow the order of drawing where
        // the page leaves it open; the words are compared by place.
        std::sort(words.begin(), words.end(), [](const Word &a, const Word &b) {
            const auto key = [](const Word &w) {
                return std::tuple(std::lround(w.y_min * 10), std::lround(w.x_min * 10));
            };
            return key(a) < key(b);
        });
        out.pages.append(words);
    }
    const QString fonts = QString::fromUtf8(run_tool(u"pdffonts"_s, {path}).value());
    for (const QString &line : fonts.split(u'\n').mid(2)) {
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        if (columns.size() >= 6)
            out.fonts += columns.mid(0, columns.size() - 2).join(u' ') + u'\n';
    }
    return out;
}

QByteArray through_qt(const ElementList &elements)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(print_document(elements, buffer));
    return pdf;
}

// The printable area, 28 pt from the page's head and foot. Where a document
// runs over several pages, Qt draws with each page the lines that reach into
// it from the page before or after, clipped away, and pdftotext finds them
// there; the direct path draws each line on its own page only.
constexpr double PRINTABLE_TOP = 28;
constexpr double PRINTABLE_BOTTOM = 842 - 28;

QString describe(const Word &word)
{
    return u"%1 (%2, %3, %4, %5)"_s.arg(word.text)
        .arg(word.x_min)
        .arg(word.y_min)
        .arg(word.x_max)
        .arg(word.y_max);
}

void expect_same_pages(const ElementList &elements, const QString &what)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<QByteArray> direct = print_document_directly(elements);
    ASSERT_TRUE(direct) << what.toStdString() << ": the direct path declined";
    const Extracted mine = extract(*direct, dir, u"direct.pdf"_s);
    const Extracted qt = extract(through_qt(elements), dir, u"qt.pdf"_s);
    ASSERT_EQ(mine.pages.size(), qt.pages.size()) << what.toStdString();
    EXPECT_EQ(mine.fonts, qt.fonts) << what.toStdString();
    for (qsizetype page = 0; page < qt.pages.size(); ++page) {
        QList<Word> expected;
        for (const Word &word : qt.pages[page]) {
            if (word.y_min < PRINTABLE_BOTTOM && word.y_max > PRINTABLE_TOP)
                expected.append(word);
        }
        const QList<Word> &found = mine.pages[page];
        ASSERT_EQ(found.size(), expected.size()) << what.toStdString() << ", page " << page + 1;
        for (qsizetype i = 0; i < found.size(); ++i) {
            const Word &a = found[i];
            const Word &b = expected[i];
            const double deviation = std::max({std::abs(a.x_min - b.x_min), std::abs(a.y_min - b.y_min),
                                               std::abs(a.x_max - b.x_max), std::abs(a.y_max - b.y_max)});
            ASSERT_TRUE(a.text == b.text && deviation < 0.01)
                << what.toStdString() << ", page " << page + 1 << ": " << describe(a).toStdString()
                << " against " << describe(b).toStdString();
        }
    }
}

class DirectOutput : public testing::Test {
protected:
    void SetUp() override
    {
        for (const QString &tool : {u"pdftotext"_s, u"pdffonts"_s}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "poppler-utils not installed";
        }
    }
};

const QString OPERATOR = u"Иванова <И.И.> & Co"_s;
const QString DATE = u"2024-03-05"_s;

RunState run_with(const QStringList &names, const QStringList &targets)
{
    RunBuilder run;
    for (const QString &target : targets)
        run.target(target);
    const QStringList genotypes = {u"*1/*1(GG)"_s, u"*1/*2(GA)"_s, u"*2/*2(AA)"_s, u"Н/О"_s};
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (const QString &target : targets)
            run.calls(names[i], target, {genotypes[i % genotypes.size()]});
    }
    return run.state();
}

// Runs that reach the corners of the layout: tables cut over pages by long
// names, every research set with one to four targets, names in other
// scripts (right to left included, set in a fallback face), mark-up
// characters, and names of a few hundred characters.
TEST_F(DirectOutput, ProtocolsMatchTheTextDocumentLayout)
{
    const QStringList four = {CYP2C9_2, CYP2C9_3, VKORC1_2, CYP4F2_3};
    const QStringList cyp = {CYP2C19_2, CYP2C19_3, CYP2C19_17};
    const QStringList other_scripts = {u"Παπαδόπουλος Γιώργος"_s, u"שרה לוי"_s,
                                       u"Ն. Հովհաննիսյան"_s,      u"O'Brien & <Sons> \"Ltd\""_s,
                                       u"ИВАНОВ\u00a0И.И."_s,     u"a\tb"_s};
    QString enormous;
    for (int i = 0; i < 40; ++i)
        enormous += u"Очень-длинное-имя-без-пробелов-%1"_s.arg(i);
    const struct {
        QString what;
        RunState state;
    } cases[] = {
        {u"92 realistic names, one target"_s, run_with(test::realistic_names(92), {CYP2C19_2})},
        {u"60 double-barrelled names, three targets"_s, run_with(test::double_barrelled_names(60), cyp)},
        {u"four targets of one set"_s, run_with(test::realistic_names(30), four)},
        {u"other scripts and mark-up characters"_s, run_with(other_scripts, {SLCO1B1_T521C, CES1_C33A})},
        {u"a name of 1400 characters without a space"_s, run_with({enormous, u"B"_s}, {F2_G97A})},
        {u"only controls"_s, run_with({}, {F5_G1601A})},
    };
    for (const auto &[what, state] : cases) {
        expect_same_pages(build_result_document(state, OPERATOR, DATE), what + u", all samples"_s);
        expect_same_pages(build_result_by_sample_document(state, OPERATOR, DATE), what + u", per sample"_s);
    }
}

// Names of random words and lengths, so that rows of one to several lines
// meet the end of the page at every height.
TEST_F(DirectOutput, RandomNamesMatchTheTextDocumentLayout)
{
    QRandomGenerator random(20261216);
    const QString letters = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"_s;
    for (int round = 0; round < 6; ++round) {
        QStringList names;
        const int count = random.bounded(20, 70);
        for (int i = 0; i < count; ++i) {
            QString name;
            const int words = random.bounded(1, 9);
            for (int w = 0; w < words; ++w) {
                if (w > 0)
                    name += u' ';
                const int length = random.bounded(1, 18);
                for (int k = 0; k < length; ++k)
                    name += letters[random.bounded(int(letters.size()))];
            }
            names.append(name + QString::number(i));
        }
        const RunState state = run_with(names, {CYP2C19_2, CYP2C19_17});
        expect_same_pages(build_result_document(state, OPERATOR, DATE),
                          u"random names, round %1"_s.arg(round));
    }
}

// What the direct path does not model goes the general way, and the written
// protocol is complete all the same.
TEST_F(DirectOutput, ANameThatWouldSplitIntoParagraphsTakesTheGeneralPath)
{
    const RunState state = run_with({u"первый\u2029второй"_s, u"B"_s}, {CYP2C19_2});
    const ElementList elements = build_result_document(state, OPERATOR, DATE);
    EXPECT_FALSE(print_document_directly(elements));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"protocol.pdf"_s);
    const Result<void> outcome = write_result_to_pdf(state, path, OPERATOR, DATE);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
    const QString text = QString::fromUtf8(run_tool(u"pdftotext"_s, {path, u"-"_s}).value());
    EXPECT_TRUE(text.contains(u"первый"_s) && text.contains(u"второй"_s)) << text.toStdString();
}

} // namespace
} // namespace viloris
