#pragma once

#include <QString>
#include <QStringView>

namespace viloris {

// Ordering of texts by Unicode code point. QString's own operator< compares
// UTF-16 units, which puts a letter outside the Basic Multilingual Plane
// (a surrogate pair) before U+E000..U+FFFF; the lab's sort orders (wells,
// sample names) are defined on code points.
int compare_code_points(QStringView left, QStringView right) noexcept;
inline bool code_point_less(QStringView left, QStringView right) noexcept
{
    return compare_code_points(left, right) < 0;
}

struct CodePointLess {
    using is_transparent = void;
    bool operator()(QStringView left, QStringView right) const noexcept
    {
        return code_point_less(left, right);
    }
};

// Keeps only the code points that are letters or numbers in the Unicode
// sense (general categories L* and N*); everything else, the underscore and
// combining marks included, is dropped. Surrogate pairs are one character.
QString keep_alphanumerics(QStringView text);

// Unicode-aware upper case of a whole text, per code point (full case
// mapping, so one character may become several).
QString to_upper(QStringView text);

// Removes white space at both ends (Unicode white space, as QString::trimmed).
QString trimmed(QStringView text);

} // namespace viloris
