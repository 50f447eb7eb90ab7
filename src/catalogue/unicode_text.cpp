#include "catalogue/unicode_text.h"

#include <QChar>

namespace viloris {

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

bool is_ascii(QStringView text) noexcept
{
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    return any < 0x80;
}

QString to_upper(QStringView text)
{
    return text.toString().toUpper();
}

bool upper_case_equals_from_other(QStringView text, QStringView upper)
{
    // Every code point becomes one or more code points, each at least one
    // unit: a text of more code points than `upper` has units can never
    // match.
    qsizetype code_points = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++code_points) {
        if (code_points == upper.size())
            return false;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return to_upper(text) == upper;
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

QStringView trimmed_view_unicode(QStringView text) noexcept
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_white(text[begin]))
        ++begin;
    while (end > begin && is_white(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimmed(QStringView text)
{
    return trimmed_view_unicode(text).toString();
}

} // namespace viloris
