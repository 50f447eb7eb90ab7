#include "import/text_decoding.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

struct EncodingCase {
    const char *name;
    QByteArray bytes;
    std::optional<TextEncoding> encoding; // absent: no encoding fits
    QString text;
};
VILORIS_PRINT_CASE_NAME(EncodingCase)

class EncodingChoice : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingChoice, TriesStrictUtf8ThenWindows1251)
{
    const EncodingCase &c = GetParam();
    const Result<DecodedText> decoded = decode_export_text(c.bytes);
    ASSERT_EQ(decoded.has_value(), c.encoding.has_value());
    if (!decoded) {
        EXPECT_EQ(decoded.error(), (Error{u"neither UTF-8 nor Windows-1251"_s, 13}));
        return;
    }
    EXPECT_EQ(decoded->encoding, *c.encoding);
    EXPECT_EQ(decoded->text, c.text);
}

const auto kUtf8 = TextEncoding::Utf8;
const auto k1251 = TextEncoding::Windows1251;

INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingChoice,
    testing::Values(
        EncodingCase{"empty_file_is_utf8", QByteArray(), kUtf8, QString()},
        EncodingCase{"ascii", "Well,Fluor\n"_ba, kUtf8, u"Well,Fluor\n"_s},
        EncodingCase{"utf8_cyrillic", "\xD0\x9B\xD1\x83\xD0\xBD\xD0\xBA\xD0\xB0"_ba, kUtf8, u"Лунка"_s},
        // The byte-order mark is kept as a character, not swallowed.
        EncodingCase{"utf8_bom_kept", "\xEF\xBB\xBFWell"_ba, kUtf8, u"\uFEFFWell"_s},
        // "Р›" in Windows-1251 would decode too, but UTF-8 comes first.
        EncodingCase{"utf8_also_valid_1251", "\xD0\x9B"_ba, kUtf8, u"Л"_s},
        EncodingCase{"utf8_four_bytes_one_character", "\xF0\x9D\x90\x80"_ba, kUtf8,
                     QString::fromUcs4(U"\U0001D400")},
        EncodingCase{"utf8_nul_byte", QByteArray("a\0b", 3), kUtf8, QStringView(u"a\0b", 3).toString()},
        // Noncharacters and a byte-order mark inside the text are valid UTF-8.
        EncodingCase{"utf8_noncharacter", "a\xEF\xBF\xBF"_ba, kUtf8, u"a\uFFFF"_s},
        EncodingCase{"utf8_bom_inside",
                     "a\xEF\xBB\xBF"
                     "b"_ba,
                     kUtf8, u"a\uFEFFb"_s},
        EncodingCase{"utf8_two_boms",
                     "\xEF\xBB\xBF\xEF\xBB\xBF"
                     "a"_ba,
                     kUtf8, u"\uFEFF\uFEFFa"_s},
        EncodingCase{"utf8_highest_code_point", "\xF4\x8F\xBF\xBF"_ba, kUtf8,
                     QString::fromUcs4(U"\U0010FFFF")},
        EncodingCase{"utf8_lowest_four_byte_form", "\xF0\x90\x80\x80"_ba, kUtf8,
                     QString::fromUcs4(U"\U00010000")},
        // Just below and just above the surrogates, a noncharacter of the
        // Arabic block and U+FFFE: all characters.
        EncodingCase{"utf8_around_surrogates", "\xED\x9F\xBF\xEE\x80\x80"_ba, kUtf8, u"\uD7FF\uE000"_s},
        EncodingCase{"utf8_more_noncharacters", "\xEF\xB7\x90\xEF\xBF\xBE"_ba, kUtf8, u"\uFDD0\uFFFE"_s},
        EncodingCase{"utf8_after_ascii_line", "Well,Fluor\r\n\xD0\x9B"_ba, kUtf8, u"Well,Fluor\r\nЛ"_s},
        // Everything below fails UTF-8 and therefore reads as Windows-1251.
        EncodingCase{"1251_cyrillic", "\xCB\xF3\xED\xEA\xE0"_ba, k1251, u"Лунка"_s},
        EncodingCase{"1251_special_bytes", "\x88\xB9\xA0\xAD\xC0\xFF"_ba, k1251,
                     u"\u20AC\u2116\u00A0\u00ADАя"_s},
        EncodingCase{"overlong_slash", "\xC0\xAF"_ba, k1251, u"АЇ"_s},
        EncodingCase{"overlong_three_bytes", "\xE0\x80\xAF"_ba, k1251, u"а\u0402Ї"_s},
        EncodingCase{"encoded_surrogate", "\xED\xA0\x80"_ba, k1251, u"н\u00A0\u0402"_s},
        EncodingCase{"above_10ffff", "\xF4\x90\x80\x80"_ba, k1251, u"ф\u0452\u0402\u0402"_s},
        EncodingCase{"truncated_at_end", "ok\xE2\x82"_ba, k1251, u"okв‚"_s},
        EncodingCase{"lone_continuation_byte", "\x80"_ba, k1251, u"\u0402"_s},
        EncodingCase{"truncated_after_valid_text", "\xD0\x9B\xD0"_ba, k1251, u"Р›Р"_s},
        EncodingCase{"five_byte_form", "\xF8\x88\x80\x80\x80"_ba, k1251, u"ш\u20AC\u0402\u0402\u0402"_s},
        EncodingCase{"overlong_four_bytes", "\xF0\x8F\xBF\xBF"_ba, k1251, u"р\u040F\u0457\u0457"_s},
        EncodingCase{"lead_c1_never_leads", "\xC1\xBF"_ba, k1251, u"Бї"_s},
        EncodingCase{"lead_f5_never_leads", "\xF5\x80\x80\x80"_ba, k1251, u"х\u0402\u0402\u0402"_s},
        EncodingCase{"lone_two_byte_lead", "\xC2"_ba, k1251, u"В"_s},
        EncodingCase{"lead_before_ascii",
                     "\xD0"
                     "A"_ba,
                     k1251, u"РA"_s},
        // A byte-order mark does not make a broken file UTF-8: its three
        // bytes become Windows-1251 letters.
        EncodingCase{"bom_then_broken_utf8", "\xEF\xBB\xBFWell\xC0"_ba, k1251, u"п»їWellА"_s},
        // 0x98 is undefined in Windows-1251; with broken UTF-8 nothing fits.
        EncodingCase{"1251_with_0x98", "\xCB\xF3\x98"_ba, std::nullopt, QString()},
        EncodingCase{"only_0x98", "\x98"_ba, std::nullopt, QString()},
        // Inside valid UTF-8 the byte 0x98 is a continuation byte and fine.
        EncodingCase{"0x98_inside_utf8", "\xD0\x98"_ba, kUtf8, u"И"_s}));

TEST(Windows1251, EveryByteButOneHasACharacter)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const std::optional<QString> text = decode_windows_1251(QByteArrayView(&byte, 1));
        if (b == 0x98) {
            EXPECT_FALSE(text.has_value());
            continue;
        }
        ASSERT_TRUE(text.has_value()) << b;
        EXPECT_EQ(text->size(), 1) << b;
    }
    EXPECT_EQ(decode_windows_1251("\xC0\xDF\xE0\xFF\xA8\xB8"_ba), u"АЯаяЁё"_s);
}

struct LinesCase {
    const char *name;
    QString text;
    QStringList lines;
};
VILORIS_PRINT_CASE_NAME(LinesCase)

class LineSplitting : public testing::TestWithParam<LinesCase> {};

TEST_P(LineSplitting, EachLineEndsInOneLineFeed)
{
    ExportLines lines(GetParam().text);
    QStringList got;
    while (const std::optional<QString> line = lines.next_line())
        got.append(*line);
    EXPECT_EQ(got, GetParam().lines);
    EXPECT_FALSE(lines.next_line().has_value());
}

// The reader's form: the same lines as views, without their line end.
TEST_P(LineSplitting, ViewsAreTheLinesWithoutTheirEnd)
{
    ExportLines lines(GetParam().text);
    QStringList got;
    while (const std::optional<QStringView> line = lines.next_line_view())
        got.append(line->toString());
    QStringList expected = GetParam().lines;
    for (QString &line : expected) {
        if (line.endsWith(u'\n'))
            line.chop(1);
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(lines.next_line_view().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, LineSplitting,
    testing::Values(
        LinesCase{"empty_text_no_lines", QString(), {}}, LinesCase{"lf", u"a\nb\n"_s, {u"a\n"_s, u"b\n"_s}},
        LinesCase{"crlf", u"a\r\nb\r\n"_s, {u"a\n"_s, u"b\n"_s}},
        LinesCase{"lone_cr", u"a\rb\r"_s, {u"a\n"_s, u"b\n"_s}},
        LinesCase{"last_line_without_end", u"a\nb"_s, {u"a\n"_s, u"b"_s}},
        // LF CR is two line ends, with an empty line between.
        LinesCase{"lf_then_cr", u"a\n\rb"_s, {u"a\n"_s, u"\n"_s, u"b"_s}},
        LinesCase{"cr_cr_lf", u"a\r\r\nb"_s, {u"a\n"_s, u"\n"_s, u"b"_s}},
        LinesCase{"blank_lines_kept", u"\n\n"_s, {u"\n"_s, u"\n"_s}},
        LinesCase{"mixed", u"a\r\nb\rc\nd"_s, {u"a\n"_s, u"b\n"_s, u"c\n"_s, u"d"_s}},
        // Only CR and LF end lines: a vertical tab, a form feed or
        // U+2028 stay inside the line.
        LinesCase{"other_separators_kept", u"a\vb\fc\u2028d\u0085e"_s, {u"a\vb\fc\u2028d\u0085e"_s}},
        LinesCase{"bom_stays_on_first_line", u"\uFEFFWell\r\n"_s, {u"\uFEFFWell\n"_s}},
        LinesCase{"only_crlf", u"\r\n"_s, {u"\n"_s}}, LinesCase{"cr_at_the_very_end", u"a\r"_s, {u"a\n"_s}},
        LinesCase{"lf_first", u"\nx"_s, {u"\n"_s, u"x"_s}},
        LinesCase{"lf_cr_lf", u"a\n\r\nb"_s, {u"a\n"_s, u"\n"_s, u"b"_s}},
        // A long line: ends found past the first few units too.
        LinesCase{"long_lines",
                  u"0123456789abcdefghij,\tx\r\n0123456789abcdefghij"_s,
                  {u"0123456789abcdefghij,\tx\n"_s, u"0123456789abcdefghij"_s}}));

} // namespace
