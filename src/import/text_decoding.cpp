#include "import/text_decoding.h"

#include "catalogue/run_state.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace viloris {

namespace {

// The upper half of Windows-1251 as the code page defines it; the lower half
// is ASCII. Qt's codec for Windows-1251 comes from ICU, and the static Qt of
// the Windows build has no ICU, so the 128 code points are written out here.
// 0x98 is the one byte the code page leaves without a character, so a file
// holding it is not Windows-1251 text.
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

} // namespace

std::optional<QString> decode_utf8_strict(QByteArrayView bytes)
{
    // Qt's decoder rejects overlong forms, encoded surrogates and values
    // above U+10FFFF. Stateless: a sequence cut off at the end is an error,
    // not a wait for bytes that will never come. ConvertInitialBom: a
    // byte-order mark stays in the text as U+FEFF, as the header search
    // expects.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decode_windows_1251(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            text.append(QChar(char16_t(b)));
            continue;
        }
        const char16_t c = WINDOWS_1251_UPPER[b - 0x80];
        if (c == UNDEFINED)
            return std::nullopt;
        text.append(QChar(c));
    }
    return text;
}

Result<DecodedText> decode_export_text(QByteArrayView bytes)
{
    if (auto text = decode_utf8_strict(bytes))
        return DecodedText{std::move(*text), TextEncoding::Utf8};
    if (auto text = decode_windows_1251(bytes))
        return DecodedText{std::move(*text), TextEncoding::Windows1251};
    return failure(NO_ENCODING_FITS, DATAFILE_LOAD_ERROR);
}

std::optional<ExportLines::Line> ExportLines::take_line()
{
    if (pos_ >= text_.size())
        return std::nullopt;
    const qsizetype begin = pos_;
    ++lines_taken_;
    const QStringView rest = QStringView(text_).sliced(begin);
    const auto line_end =
        std::find_if(rest.begin(), rest.end(), [](QChar c) { return c == u'\n' || c == u'\r'; });
    const qsizetype end = begin + (line_end - rest.begin());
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
