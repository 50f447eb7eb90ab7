#include "import/text_decoding.h"

#include "import/unit_search.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace viloris {

namespace {

// The upper half of Windows-1251 as the code page defines it; the lower half
// is ASCII. 0x98 is the one byte the code page leaves without a character,
// so a file holding it is not Windows-1251 text.
constexpr char16_t UNDEFINED = 0xFFFF;
// clang-format off
constexpr std::array<char16_t, 128> WINDOWS_1251_UPPER = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    UNDEFINED, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xF8
};
// clang-format on

// How many bytes from `in` on are ASCII. Exports are almost all ASCII, so
// eight bytes are looked at in one go; where one of them is not ASCII, the
// lowest such byte ends the run (the first in memory order, on the
// little-endian machines this program runs on; others go byte by byte).
std::size_t ascii_prefix(const unsigned char *in, const unsigned char *end)
{
    const unsigned char *const begin = in;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
    while (end - in >= 8) {
        std::uint64_t block;
        std::memcpy(&block, in, sizeof block);
        if (const std::uint64_t high = block & HIGH_BITS) {
            if constexpr (std::endian::native == std::endian::little)
                return std::size_t(in - begin) + std::size_t(std::countr_zero(high) / 8);
            break;
        }
        in += 8;
    }
    while (in != end && *in < 0x80)
        ++in;
    return std::size_t(in - begin);
}

} // namespace

std::optional<QString> decode_utf8_strict(QByteArrayView bytes)
{
    // Well-formed UTF-8 exactly as Unicode's table of well-formed byte
    // sequences has it: a lead byte C2..F4 and continuation bytes 80..BF,
    // where the second byte after E0, ED, F0 and F4 is narrowed so that
    // overlong forms, encoded surrogates and values above U+10FFFF have no
    // spelling. Lead bytes 80..C1 and F5..FF (continuations, overlong
    // two-byte leads, the old five- and six-byte forms) never start a
    // character, and a sequence cut off at the end is an error, not a wait
    // for bytes that will never come. Noncharacters and U+FEFF are
    // characters like any other; a byte-order mark stays in the text.
    // UTF-16 never needs more units than UTF-8 has bytes.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *const out_begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = out_begin;
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const in_end = in + bytes.size();
    while (in != in_end) {
        const unsigned char lead = *in;
        if (lead < 0x80) {
            const std::size_t ascii = ascii_prefix(in, in_end);
            for (std::size_t i = 0; i < ascii; ++i)
                out[i] = in[i];
            in += ascii;
            out += ascii;
            continue;
        }
        // Two-byte characters (Cyrillic, Latin-1) are the common others.
        if (lead >= 0xC2 && lead <= 0xDF && in_end - in >= 2 && (in[1] & 0xC0) == 0x80) {
            *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
            continue;
        }
        int length = 0;
        char32_t code_point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code_point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code_point = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (in_end - in < length)
            return std::nullopt;
        unsigned char second_min = 0x80;
        unsigned char second_max = 0xBF;
        if (lead == 0xE0)
            second_min = 0xA0; // below: overlong three-byte forms
        else if (lead == 0xED)
            second_max = 0x9F; // above: the surrogates D800..DFFF
        else if (lead == 0xF0)
            second_min = 0x90; // below: overlong four-byte forms
        else if (lead == 0xF4)
            second_max = 0x8F; // above: beyond U+10FFFF
        if (in[1] < second_min || in[1] > second_max)
            return std::nullopt;
        for (int i = 1; i < length; ++i) {
            if ((in[i] & 0xC0) != 0x80)
                return std::nullopt;
            code_point = (code_point << 6) | (in[i] & 0x3F);
        }
        in += length;
        if (QChar::requiresSurrogates(code_point)) {
            *out++ = QChar::highSurrogate(code_point);
            *out++ = QChar::lowSurrogate(code_point);
        } else {
            *out++ = static_cast<char16_t>(code_point);
        }
    }
    text.truncate(out - out_begin);
    return text;
}

std::optional<QString> decode_windows_1251(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const in_end = in + bytes.size();
    while (in != in_end) {
        // The lower half is ASCII.
        if (*in < 0x80) {
            const std::size_t ascii = ascii_prefix(in, in_end);
            for (std::size_t i = 0; i < ascii; ++i)
                out[i] = in[i];
            in += ascii;
            out += ascii;
            continue;
        }
        const char16_t c = WINDOWS_1251_UPPER[*in++ - 0x80];
        if (c == UNDEFINED)
            return std::nullopt;
        *out++ = c;
    }
    return text;
}

std::optional<DecodedText> decode_export_text(QByteArrayView bytes)
{
    if (auto text = decode_utf8_strict(bytes))
        return DecodedText{std::move(*text), TextEncoding::Utf8};
    if (auto text = decode_windows_1251(bytes))
        return DecodedText{std::move(*text), TextEncoding::Windows1251};
    return std::nullopt;
}

std::optional<ExportLines::Line> ExportLines::take_line()
{
    if (pos_ >= text_.size())
        return std::nullopt;
    const qsizetype begin = pos_;
    const auto *const units = reinterpret_cast<const char16_t *>(text_.constData());
    const qsizetype end = find_either(units + begin, units + text_.size(), u'\n', u'\r') - units;
    const QStringView line = QStringView(text_).sliced(begin, end - begin);
    if (end == text_.size()) {
        pos_ = end;
        return Line{line, false};
    }
    // CR LF is one line end; a lone CR or a lone LF is one as well.
    pos_ = end + 1;
    if (text_[end] == u'\r' && pos_ < text_.size() && text_[pos_] == u'\n')
        ++pos_;
    return Line{line, true};
}

std::optional<QStringView> ExportLines::next_line_view()
{
    const std::optional<Line> line = take_line();
    if (!line)
        return std::nullopt;
    return line->text;
}

std::optional<QString> ExportLines::next_line()
{
    const std::optional<Line> line = take_line();
    if (!line)
        return std::nullopt;
    QString text;
    text.reserve(line->text.size() + 1);
    text.append(line->text);
    if (line->ended)
        text.append(u'\n');
    return text;
}

} // namespace viloris
