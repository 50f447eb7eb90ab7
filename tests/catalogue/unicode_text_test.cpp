#include "catalogue/unicode_text.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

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

} // namespace
