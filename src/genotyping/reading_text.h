#pragma once

// Readings as text. Two forms: the exact one that programs read (the shortest
// digits that read back to the same double, as `analyze --json --explain`
// prints them) and the rounded one of the texts for people (tooltips, the
// plot's details, the results view), where 0.5300000000000011 would only
// hide the number that matters. Both write a dot as the decimal point,
// whatever the system's locale.

#include <QString>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// What a number measures, which decides how far it is rounded for people.
enum class ReadingKind {
    Rfu,   // a fluorescence reading or a limit made from one: one decimal
    Ratio, // FAM RFU / HEX RFU and its limits: two decimals
    Cq     // a cycle number or a difference of two: up to two decimals
};

enum class NumberStyle {
    Exact,  // format_number: every digit that tells the double apart
    Rounded // reading_text: as far as a person needs
};

// A Cq the instrument did not determine (stored as NO_CQ), in the rounded
// form.
inline const QString NO_CQ_TEXT = u"нет"_s;

// A number as short as it can be while reading back to the same double: the
// export's own digits for a value read from it (less trailing zeros), and
// enough digits to show on which side of a limit a computed value lies.
QString format_number(double value);

// A reading for people: RFU rounded to one decimal ("2481.6", "120" for
// 120.04), a ratio to exactly two ("1.20", "2.00"), a Cq to at most two
// ("24.53", "25.1", "37"); a Cq of NO_CQ is NO_CQ_TEXT. A trailing ".0" of an
// RFU and trailing zeros of a Cq are dropped; a value that rounds to zero
// reads "0", never "-0". A value that is not finite reads as format_number
// gives it. Exact, it is format_number's text whatever the kind.
QString reading_text(double value, ReadingKind kind, NumberStyle style = NumberStyle::Rounded);

// A reading and the limit it was compared against, both in the given style.
// Rounded, the pair never misleads: when the two would read alike although
// they differ (a ratio of 2.004 against 2, an RFU of 199.96 against 200),
// both are written exact, so that the text shows on which side the value
// lies. Rounding keeps order otherwise, so no other pair can read the wrong
// way round.
struct ComparedTexts {
    QString value;
    QString limit;
};
ComparedTexts compared_texts(double value, double limit, ReadingKind kind, NumberStyle style);

} // namespace viloris
