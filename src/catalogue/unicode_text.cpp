#include "catalogue/unicode_text.h"

#include <QChar>

namespace viloris {

namespace {
// Moves surrogates above the rest of the BMP so that UTF-16 units compare in
// code-point order (the classic fix-up: D800..DFFF -> above FFFF's units).
char16_t fix_up(char16_t unit) noexcept
{
    if (unit >= 0xD800) {
        if (unit >= 0xE000)
            return static_cast<char16_t>(unit - 0x800);
        return static_cast<char16_t>(unit + 0x2000);
    }
    return unit;
}
} // namespace

int compare_code_points(QStringView left, QStringView right) noexcept
{
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t left_unit = left[i].unicode();
        const char16_t right_unit = right[i].unicode();
        if (left_unit == right_unit)
            continue;
        return fix_up(left_unit) < fix_up(right_unit) ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

QString keep_alphanumerics(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character; a lone surrogate is no letter.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, text[i + 1])))
                out.append(text.sliced(i, 2));
            ++i;
            continue;
        }
        if (c.isLetterOrNumber())
            out.append(c);
    }
    return out;
}

QString to_upper(QStringView text)
{
    return text.toString().toUpper();
}

namespace {
// White space as the lab's exports use it: Unicode separators and the C0
// controls tab..carriage return, U+001C..U+001F (field/record separators some
// spreadsheets emit) and U+0085.
bool is_white(QChar c) noexcept
{
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x1C && u <= 0x1F);
}
} // namespace

QString trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_white(text[begin]))
        ++begin;
    while (end > begin && is_white(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace viloris
