// RFC 4180 quoting as every CSV of the program writes it, and the bytes of
// a CSV file.
#include "export/csv.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

struct FieldCase {
    const char *name;
    QString text;
    QChar delimiter;
    QString field;
};

class DelimitedField : public testing::TestWithParam<FieldCase> {};

TEST_P(DelimitedField, IsQuotedOnlyWhenItWouldNotReadBackAsOneCell)
{
    EXPECT_EQ(delimited_field(GetParam().text, GetParam().delimiter), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc4180, DelimitedField,
    testing::Values(FieldCase{"plain", u"Пациент 07"_s, u',', u"Пациент 07"_s},
                    FieldCase{"empty", QString(), u',', QString()},
                    FieldCase{"comma", u"run, 2.txt"_s, u',', u"\"run, 2.txt\""_s},
                    // A quote anywhere, even alone, is doubled inside quotes.
                    FieldCase{"quote", u"*1/*2 \"GA\""_s, u',', u"\"*1/*2 \"\"GA\"\"\""_s},
                    FieldCase{"lone_quote", u"\""_s, u',', u"\"\"\"\""_s},
                    FieldCase{"line_feed", u"a\nb"_s, u',', u"\"a\nb\""_s},
                    FieldCase{"carriage_return", u"a\rb"_s, u',', u"\"a\rb\""_s},
                    // Leading and trailing spaces are data, kept as they are.
                    FieldCase{"spaces", u" a "_s, u',', u" a "_s},
                    // Tab-separated: the tab decides, a comma is an ordinary character.
                    FieldCase{"tab_delimited_comma", u"a,b"_s, u'\t', u"a,b"_s},
                    FieldCase{"tab_delimited_tab", u"a\tb"_s, u'\t', u"\"a\tb\""_s}),
    [](const testing::TestParamInfo<FieldCase> &param_info) { return std::string(param_info.param.name); });

TEST(CsvLine, QuotesEachFieldAndEndsWithCrLf)
{
    EXPECT_EQ(csv_line({u"a"_s, u"b,c"_s, QString(), u"\""_s}), u"a,\"b,c\",,\"\"\"\"\r\n"_s);
    EXPECT_EQ(csv_line({}), u"\r\n"_s);
    EXPECT_EQ(csv_line({QString()}), u"\r\n"_s);
}

TEST(CsvFileBytes, AreUtf8AfterAByteOrderMark)
{
    EXPECT_EQ(csv_file_bytes(u"образец\r\n"_s), QByteArray("\xEF\xBB\xBF") + u"образец\r\n"_s.toUtf8());
    EXPECT_EQ(csv_file_bytes(QString()), QByteArray("\xEF\xBB\xBF"));
}

} // namespace
