#include "catalogue/unicode_text.h"

#include <QChar>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// Default-ignorable code points that are letters or marks by category, so
// the category test below does not catch them: they draw nothing.
// Qt has no query for the property; the ranges are those of Unicode's
// DerivedCoreProperties.txt that fall outside the categories tested.
struct CodePointRange {
    char32_t first, last;
};
constexpr CodePointRange INVISIBLE_LETTERS_AND_MARKS[] = {
    {0x034F, 0x034F}, {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F}, {0xFFA0, 0xFFA0}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The marks around a code; a name that holds one shows it as a code too.
constexpr char16_t CODE_OPEN = u'\u2039';
constexpr char16_t CODE_CLOSE = u'\u203A';

template <typename Visit> void for_each_code_point(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text[i + 1]), text.sliced(i, 2));
            ++i;
            continue;
        }
        visit(char32_t(c.unicode()), text.sliced(i, 1));
    }
}

bool shown_as_code(char32_t code_point, DrawablePredicate drawable)
{
    return is_hidden_code_point(code_point) || (drawable && !drawable(code_point));
}

} // namespace

bool is_hidden_code_point(char32_t code_point) noexcept
{
    if (code_point == U' ')
        return false;
    if (code_point == CODE_OPEN || code_point == CODE_CLOSE)
        return true;
    switch (QChar::category(code_point)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    for (const CodePointRange &range : INVISIBLE_LETTERS_AND_MARKS) {
        if (code_point >= range.first && code_point <= range.last)
            return true;
    }
    return false;
}

QString code_point_label(char32_t code_point)
{
    return u"U+"_s + QString::number(uint(code_point), 16).toUpper().rightJustified(4, u'0');
}

QString visible_text(QStringView text, DrawablePredicate drawable)
{
    QString out;
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t code_point, QStringView units) {
        if (shown_as_code(code_point, drawable))
            out += QChar(CODE_OPEN) + code_point_label(code_point) + QChar(CODE_CLOSE);
        else
            out += units;
    });
    return out;
}

QList<char32_t> code_points_shown_as_codes(QStringView text, DrawablePredicate drawable)
{
    QList<char32_t> found;
    for_each_code_point(text, [&](char32_t code_point, QStringView) {
        if (shown_as_code(code_point, drawable) && !found.contains(code_point))
            found.append(code_point);
    });
    return found;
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
