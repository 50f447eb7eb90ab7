#include "catalogue/unicode_text.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

TEST(UnicodeText, CodePointOrderIsNotUtf16OrderOutsideTheBmp)
{
    // U+1F600 (a surrogate pair) is above U+FF21 in code points, below it in UTF-16 units.
    const QString astral = QString::fromUcs4(U"\U0001F600");
    const QString fullwidth_a = u"\uFF21"_s;
    EXPECT_TRUE(astral < fullwidth_a);
    EXPECT_TRUE(code_point_less(fullwidth_a, astral));
    EXPECT_FALSE(code_point_less(astral, fullwidth_a));

    QStringList wells = {u"A2"_s, u"a1"_s, u"A10"_s, u"A1"_s, u"A01"_s, u"B2"_s};
    std::sort(wells.begin(), wells.end(), CodePointLess());
    EXPECT_EQ(wells, (QStringList{u"A01"_s, u"A1"_s, u"A10"_s, u"A2"_s, u"B2"_s, u"a1"_s}));
    EXPECT_EQ(compare_code_points(u"ab", u"ab"), 0);
    EXPECT_TRUE(code_point_less(u"ab", u"abc"));
}

TEST(UnicodeText, KeepAlphanumericsWorksPerCodePoint)
{
    EXPECT_EQ(keep_alphanumerics(u"\uFEFF\"Sample_Name\" *2-(x)"), u"SampleName2x"_s);
    // A letter outside the BMP (MATHEMATICAL BOLD CAPITAL A) is kept whole; a
    // combining mark and an emoji go.
    const QString math_a = QString::fromUcs4(U"\U0001D400");
    EXPECT_EQ(keep_alphanumerics(QString(math_a + u"e\u0301" + QString::fromUcs4(U"\U0001F600"))),
              QString(math_a + u"e"));
    EXPECT_EQ(keep_alphanumerics(u"Конечные ОЕФ ²½"), u"КонечныеОЕФ²½"_s);
}

TEST(UnicodeText, UpperCaseIsUnicodeAware)
{
    EXPECT_EQ(to_upper(u"cт"), u"CТ"_s);
    EXPECT_EQ(to_upper(u"лунка"), u"ЛУНКА"_s);
    // DESERET SMALL LETTER LONG I (outside the BMP) upper-cases to its capital.
    EXPECT_EQ(to_upper(QString::fromUcs4(U"\U00010428")), QString::fromUcs4(U"\U00010400"));
}

TEST(UnicodeText, TrimRemovesWhiteSpaceAtBothEndsOnly)
{
    EXPECT_EQ(trimmed(u" \t A 1 \r\n"), u"A 1"_s);
    EXPECT_EQ(trimmed(u"\u00A0x\u2003"), u"x"_s);
    EXPECT_EQ(trimmed(u"   "), QString());
}

// Rows: each shows one way a quick verdict of upper_case_equals could go
// wrong. Expected: whether the whole text's upper case is the constant.
struct UpperCase {
    QString text;
    QString upper;
    bool equal;
};

TEST(UnicodeText, UpperCaseEqualsIsTheUpperCaseOfTheWholeText)
{
    const UpperCase table[] = {
        {u"fam"_s, u"FAM"_s, true},
        {u"Fam"_s, u"FAM"_s, true},
        {u"FAM "_s, u"FAM"_s, false},
        {u"NaN"_s, u"NAN"_s, true},
        {u"N/a"_s, u"N/A"_s, true},
        // The dotless i upper-cases to I; the dotted capital I stays itself.
        {u"undeterm\u0131ned"_s, u"UNDETERMINED"_s, true},
        {u"UNDETERM\u0130NED"_s, u"UNDETERMINED"_s, false},
        {u"\u0131"_s, u"I"_s, true},
        {u"\u0130"_s, u"I"_s, false},
        // Cyrillic look-alikes of PKO are no control name.
        {u"Pko-1"_s, u"PKO-1"_s, true},
        {u"\u0420\u041A\u041E-1"_s, u"PKO-1"_s, false},
        // Full case mappings grow: ß, the long s, the ﬁ ligature.
        {u"\u00DF"_s, u"SS"_s, true},
        {u"\u017F\u017F"_s, u"SS"_s, true},
        {u"\u017Fs"_s, u"SS"_s, true},
        {u"\uFB01"_s, u"FI"_s, true},
        {u"\u00DF"_s, u"\u00DF"_s, false},
        // Marks, a byte-order mark and zero-width characters are characters.
        {u"n\u0301an"_s, u"NAN"_s, false},
        {u"\uFEFFfam"_s, u"FAM"_s, false},
        {u"fam\u200B"_s, u"FAM"_s, false},
        {QString(), QString(), true},
        {QString(), u"FAM"_s, false},
        {u"\u00A0"_s, QString(), false},
        {QString(u"PKO-1"_s + QChar(0xD800)), u"PKO-1"_s, false},
        {QString::fromUcs4(U"\U00010428"), QString::fromUcs4(U"\U00010400"), true},
        {u"NTCNTC"_s, u"NTC"_s, false},
        {u"NT"_s, u"NTC"_s, false},
        {u"ntc"_s, u"NTC"_s, true},
    };
    for (const UpperCase &row : table) {
        EXPECT_EQ(upper_case_equals(row.text, row.upper), row.equal)
            << row.text.toStdString() << " vs " << row.upper.toStdString();
        EXPECT_EQ(to_upper(row.text) == row.upper, row.equal) << row.text.toStdString();
    }
}

// Pieces where upper case, white space or letters are not what ASCII habits
// suggest, strung together at random: the quick verdicts must agree with
// building the whole upper case every time.
TEST(UnicodeText, UpperCaseEqualsAgreesWithTheWholeUpperCaseOnGeneratedTexts)
{
    QStringList pieces = {u"a"_s,      u"n"_s,      u"N"_s,      u"/"_s,      u"-"_s,      u"1"_s,
                          u"p"_s,      u"k"_s,      u"o"_s,      u"t"_s,      u"c"_s,      u"f"_s,
                          u"m"_s,      u"h"_s,      u"e"_s,      u"x"_s,      u"s"_s,      u"i"_s,
                          u"\u00DF"_s, u"\u1E9E"_s, u"\uFB01"_s, u"\u0149"_s, u"\u0131"_s, u"\u0130"_s,
                          u"\u017F"_s, u"\u212A"_s, u"\u01F0"_s, u"\u0420"_s, u"\u041A"_s, u"\u041E"_s,
                          u"\u0301"_s, u" "_s,      u"\u00A0"_s, u"\u200B"_s, u"\uFEFF"_s, u"\uFF21"_s};
    pieces += QString::fromUcs4(U"\U00010428");
    pieces += QString(QChar(0xD800));
    pieces += QString(QChar(0xDC00));
    const QStringList constants = {u"FAM"_s, u"HEX"_s,   u"NAN"_s, u"UNDETERMINED"_s,
                                   u"N/A"_s, u"PKO-1"_s, u"NTC"_s, u"SS"_s,
                                   u"FI"_s,  u"I"_s,     QString()};
    std::mt19937 random(20261203);
    std::uniform_int_distribution<int> count(0, 14);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    for (int i = 0; i < 100000; ++i) {
        QString text;
        for (int n = count(random); n > 0; --n)
            text += pieces[pick(random)];
        const QString upper = text.toUpper();
        for (const QString &constant : constants)
            ASSERT_EQ(upper_case_equals(text, constant), upper == constant) << text.toStdString();
    }
}

// The quick verdicts of upper_case_equals rest on two properties of Qt's
// upper case: every code point becomes at least one code point, and ASCII
// maps to ASCII with only a-z changing. Checked on every code point of the
// Qt in use, so that a new Unicode table cannot silently break them.
TEST(UnicodeText, UpperCaseNeverShrinksACodePointAndKeepsAsciiAscii)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // Built by hand: QString::fromUcs4 drops U+FEFF as a byte-order mark.
        const QChar pair[] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
        const QString text = QChar::requiresSurrogates(c) ? QString(pair, 2) : QString(QChar(char16_t(c)));
        const QString upper = to_upper(text);
        ASSERT_FALSE(upper.isEmpty()) << unsigned(c);
        if (c < 0x80) {
            const char16_t expected = c >= U'a' && c <= U'z' ? char16_t(c - 32) : char16_t(c);
            ASSERT_EQ(upper, QString(QChar(expected))) << unsigned(c);
        }
    }
    // A lone surrogate stays one unit.
    EXPECT_EQ(to_upper(QString(QChar(0xD800))).size(), 1);
    EXPECT_EQ(to_upper(QString(QChar(0xDFFF))).size(), 1);
}

// Trimming, as a copy and as a view, removes exactly what is white space in
// Unicode's sense and the information separators U+001C..U+001F, at both
// ends only; zero-width characters and a byte-order mark stay.
TEST(UnicodeText, TrimmingAsCopyAndAsViewAgreeOnWhiteSpaceOfEveryKind)
{
    auto white = [](QChar c) { return c.isSpace() || (c.unicode() >= 0x1C && c.unicode() <= 0x1F); };
    const QStringList pieces = {u" "_s,      u"\t"_s,     u"\r"_s,     u"\n"_s,     u"\u000B"_s, u"\u000C"_s,
                                u"\u001C"_s, u"\u001F"_s, u"\u0085"_s, u"\u00A0"_s, u"\u2007"_s, u"\u202F"_s,
                                u"\u2028"_s, u"\u3000"_s, u"\u200B"_s, u"\uFEFF"_s, u"x"_s,      u"A1"_s,
                                u"\u007F"_s, u"!"_s,      u"~"_s,      u"\u0436"_s};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> count(0, 8);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    for (int i = 0; i < 50000; ++i) {
        QString text;
        for (int n = count(random); n > 0; --n)
            text += pieces[pick(random)];
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && white(text[begin]))
            ++begin;
        while (end > begin && white(text[end - 1]))
            --end;
        const QString expected = text.sliced(begin, end - begin);
        ASSERT_EQ(trimmed(text), expected) << text.toStdString();
        ASSERT_EQ(trimmed_view(text), expected) << text.toStdString();
    }
    EXPECT_EQ(trimmed(u"\u001Cx\u001F"), u"x"_s);
    EXPECT_EQ(trimmed(u"\u200Bx\uFEFF"), u"\u200Bx\uFEFF"_s);
}

// How names are shown: each case is a name as read from an export and how
// people see it. The hidden characters are the ones that make two different
// names look alike or reorder what follows them.
TEST(VisibleText, ShowsHiddenCharactersAsTheirCodesAndLeavesTheRestAsWritten)
{
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        // Ordinary names, Latin, Cyrillic, Greek, Hebrew, an emoji: as written.
        {u"S-01"_s, u"S-01"_s},
        {u"Иванов И.И. 1950"_s, u"Иванов И.И. 1950"_s},
        {u"Ωμέγα \"repeat\", <x> & y"_s, u"Ωμέγα \"repeat\", <x> & y"_s},
        {u"\u05E9\u05DC\u05D5\u05DD"_s, u"\u05E9\u05DC\u05D5\u05DD"_s},
        {u"\U0001F600x"_s, u"\U0001F600x"_s},
        {u"e\u0301"_s, u"e\u0301"_s},
        // The right-to-left override that makes ОБР-123-45 print as ОБР-54-321.
        {u"ОБР-\u202E123-45"_s, u"ОБР-‹U+202E›123-45"_s},
        // Zero-width space, joiners, word joiner, byte-order mark, soft hyphen.
        {u"S-\u200B01"_s, u"S-‹U+200B›01"_s},
        {u"\u200C\u200D\u2060\uFEFF\u00AD"_s, u"‹U+200C›‹U+200D›‹U+2060›‹U+FEFF›‹U+00AD›"_s},
        // Isolates and marks of direction.
        {u"A\u2066B\u2069\u200E\u200F\u061C"_s, u"A‹U+2066›B‹U+2069›‹U+200E›‹U+200F›‹U+061C›"_s},
        // C0, DEL and C1 controls.
        {u"a\tb\u0000c\u007F\u0085\u009F"_s, u"a‹U+0009›b‹U+0000›c‹U+007F›‹U+0085›‹U+009F›"_s},
        // Spaces other than the space, and the line separator.
        {u"S\u00A001 S\u202F01\u3000\u2028"_s, u"S‹U+00A0›01 S‹U+202F›01‹U+3000›‹U+2028›"_s},
        // Characters that draw nothing though they are letters or marks:
        // variation selector, Hangul filler, a tag character outside the BMP.
        {u"S\uFE0F\u3164\U000E0041"_s, u"S‹U+FE0F›‹U+3164›‹U+E0041›"_s},
        // Private use, unassigned, a noncharacter, a lone surrogate.
        {u"\uE000\U0010FFFD\u0378\uFFFF"_s, u"‹U+E000›‹U+10FFFD›‹U+0378›‹U+FFFF›"_s},
        {QString(QChar(0xD800)) + u"x"_s + QChar(0xDC00), u"‹U+D800›x‹U+DC00›"_s},
        // A name that holds the marks themselves cannot pass for a code.
        {u"S‹U+200B›01"_s, u"S‹U+2039›U+200B‹U+203A›01"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(visible_text(c.name), c.shown) << c.name.toStdString();
        EXPECT_EQ(code_points_shown_as_codes(c.name).isEmpty(), c.name == c.shown) << c.name.toStdString();
    }
}

TEST(VisibleText, TwoDifferentNamesNeverShowAlike)
{
    const QStringList names = {
        u"S-01"_s,         u"S-\u200B01"_s, u"S-0\u200B1"_s, u"S\u00A0-01"_s,       u"S-01\uFEFF"_s,
        u"S-‹U+200B›01"_s, u"S-\u202E10"_s, u"S-10"_s,       u"S-\u2066\u202E10"_s, u"S-\u200D01"_s};
    QStringList shown;
    for (const QString &name : names)
        shown.append(visible_text(name));
    shown.removeDuplicates();
    EXPECT_EQ(shown.size(), names.size()) << shown.join(u" | "_s).toStdString();
}

// A character the caller cannot draw is shown as its code as well, per code
// point (the emoji is one character, not two halves).
TEST(VisibleText, UndrawableCharactersAreShownAsCodesPerCodePoint)
{
    const DrawablePredicate latin_only = [](char32_t c) { return c < 0x250; };
    EXPECT_EQ(visible_text(u"Ab\U0001F600Щ"_s, latin_only), u"Ab‹U+1F600›‹U+0429›"_s);
    EXPECT_EQ(code_points_shown_as_codes(u"ЩbЩ\u200B"_s, latin_only), (QList<char32_t>{0x429, 0x200B}));
    EXPECT_EQ(visible_text(u"Ab"_s, latin_only), u"Ab"_s);
}

} // namespace
