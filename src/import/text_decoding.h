#pragma once

// Turning the bytes of an instrument export into text, and the text into
// lines. The instrument programs save in UTF-8 (sometimes with a byte-order
// mark) or in Windows-1251; nothing in the file says which.

#include "platform/result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace viloris {

enum class TextEncoding {
    Utf8,
    Windows1251,
};

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Strict UTF-8 of the whole input: any invalid byte, overlong form, encoded
// surrogate, value above U+10FFFF or sequence cut off at the end gives
// absent. A byte-order mark is kept as U+FEFF. Empty input gives an empty
// text.
std::optional<QString> decode_utf8_strict(QByteArrayView bytes);

// Windows-1251 of the whole input. The code page leaves the byte 0x98
// undefined; a 0x98 anywhere gives absent, every other byte has a character.
std::optional<QString> decode_windows_1251(QByteArrayView bytes);

// Why an export cannot be read as text, the reason decode_export_text fails
// with (the load reports it as DATAFILE_LOAD_ERROR).
inline const QString NO_ENCODING_FITS = QStringLiteral("neither UTF-8 nor Windows-1251");

// The encoding choice: UTF-8 first, then Windows-1251. A UTF-8 file is never
// read as Windows-1251 just because that would decode too. Fails with
// NO_ENCODING_FITS when neither fits. An empty file is UTF-8.
Result<DecodedText> decode_export_text(QByteArrayView bytes);

// The decoded export as one forward-only sequence of lines in file order.
// CR LF, a lone CR and a lone LF each end a line. Every other character,
// U+FEFF included, is passed through unchanged. An empty text has no lines;
// a text ending in a line end has no empty line after it.
class ExportLines {
public:
    explicit ExportLines(QString text)
        : text_(std::move(text))
    {
    }

    // The next line without its line end, as a view into the text held
    // here (valid as long as this object), or absent once the text is used
    // up. The reader looks at lines only, so no line is copied.
    std::optional<QStringView> next_line_view();

    // The next line as a text of its own, with exactly one LF at its end,
    // except a last line that had no line end.
    std::optional<QString> next_line();

    // How many lines have been taken so far: after a line was taken, its
    // 1-based number in the file, counted with the same line ends.
    qsizetype lines_taken() const { return lines_taken_; }

private:
    struct Line {
        QStringView text;
        bool ended = false;
    };
    std::optional<Line> take_line();

    QString text_;
    qsizetype pos_ = 0;
    qsizetype lines_taken_ = 0;
};

} // namespace viloris
