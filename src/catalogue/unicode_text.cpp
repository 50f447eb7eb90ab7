#include "catalogue/unicode_text.h"

#include <QChar>

namespace viloris {

namespace {
// Moves surrogates above the rest of the BMP so that UTF-16 units compare in
// code-point order (the classic fix-up: D800..DFFF -> above FFFF's units).
char16_t fix_up(char16_t u) noexcept
{
    if (u >= 0xD800) {
        if (u >= 0xE000)
            return static_cast<char16_t>(u - 0x800);
        return static_cast<char16_t>(u + 0x2000);
    }
    return u;
}
} // namespace

int compare_code_points(QStringView a, QStringView b) noexcept
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        return fix_up(x) < fix_up(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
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
