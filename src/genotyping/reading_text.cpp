#include "genotyping/reading_text.h"

#include "catalogue/run_state.h"

#include <QLocale>

#include <cmath>

namespace viloris {

namespace {

struct Rounding {
    int decimals;
    bool drop_trailing_zeros;
};

Rounding rounding_of(ReadingKind kind)
{
    switch (kind) {
    case ReadingKind::Rfu:
        return {1, true};
    case ReadingKind::Ratio:
        return {2, false};
    case ReadingKind::Cq:
        return {2, true};
    }
    Q_UNREACHABLE();
}

} // namespace

QString format_number(double value)
{
    // The C locale: a dot, no group separators, whatever the system's locale.
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString reading_text(double value, ReadingKind kind, NumberStyle style)
{
    if (style == NumberStyle::Exact)
        return format_number(value);
    if (kind == ReadingKind::Cq && value == NO_CQ)
        return NO_CQ_TEXT;
    if (!std::isfinite(value))
        return format_number(value);
    const Rounding rounding = rounding_of(kind);
    // Rounded from the double's exact binary value, as QLocale does: 0.05 is
    // a little more than a twentieth and reads "0.1".
    QString text = QLocale::c().toString(value, 'f', rounding.decimals);
    if (rounding.drop_trailing_zeros) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // -0.04 rounds to "-0.0": a sign on nothing tells a person nothing.
    if (text.startsWith(u'-') && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

ComparedTexts compared_texts(double value, double limit, ReadingKind kind, NumberStyle style)
{
    ComparedTexts texts{reading_text(value, kind, style), reading_text(limit, kind, style)};
    if (texts.value == texts.limit && value != limit)
        return {format_number(value), format_number(limit)};
    return texts;
}

} // namespace viloris
