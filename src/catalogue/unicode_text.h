#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>

namespace viloris {

// Ordering of texts by Unicode code point. QString's own operator< compares
// UTF-16 units, which puts a letter outside the Basic Multilingual Plane
// (a surrogate pair) before U+E000..U+FFFF; the lab's sort orders (wells,
// sample names) are defined on code points.
// Inline: the run's maps of wells and samples compare ids all the time.
inline int compare_code_points(QStringView left, QStringView right) noexcept
{
    // Moves surrogates above the rest of the BMP so that UTF-16 units
    // compare in code-point order (the classic fix-up: D800..DFFF -> above
    // FFFF's units).
    auto fix_up = [](char16_t unit) {
        if (unit >= 0xD800) {
            if (unit >= 0xE000)
                return static_cast<char16_t>(unit - 0x800);
            return static_cast<char16_t>(unit + 0x2000);
        }
        return unit;
    };
    const qsizetype common = std::min(left.size(), right.size());
    const char16_t *const l = left.utf16();
    const char16_t *const r = right.utf16();
    // Ids and names share long beginnings ("Пациент 001", "Пациент 002"):
    // equal units are skipped four at a time.
    qsizetype i = 0;
    for (; i + 4 <= common; i += 4) {
        if (std::memcmp(l + i, r + i, 4 * sizeof(char16_t)) != 0)
            break;
    }
    for (; i < common; ++i) {
        if (l[i] == r[i])
            continue;
        return fix_up(l[i]) < fix_up(r[i]) ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}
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

// Whether every character is ASCII (U+0000..U+007F). Upper case, letters,
// digits and white space of ASCII are ASCII's own, so callers may take a
// simple path for such a text and keep the Unicode path for every other.
bool is_ascii(QStringView text) noexcept;

// Unicode-aware upper case of a whole text, per code point (full case
// mapping, so one character may become several).
QString to_upper(QStringView text);

// Whether to_upper(text) == upper, without building the upper case where
// it cannot matter. Upper case works code point by code point and maps
// every code point to one or more code points; an ASCII character's is one
// ASCII character. So a text of more than twice as many units as `upper`
// (more code points than `upper` has units) never matches, an ASCII prefix
// is compared letter by letter and its first difference decides, and only
// from the first other character on does the per-code-point path of
// to_upper run (upper_case_equals_from_other, whose text starts there).
bool upper_case_equals_from_other(QStringView text, QStringView upper);
inline bool upper_case_equals(QStringView text, QStringView upper)
{
    if (text.size() > 2 * upper.size())
        return false;
    const char16_t *const units = text.utf16();
    const char16_t *const expected = upper.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = units[i];
        if (c >= 0x80)
            return upper_case_equals_from_other(text.sliced(i), upper.sliced(i));
        if (i == upper.size() || (c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c) != expected[i])
            return false;
    }
    return text.size() == upper.size();
}

// Removes white space at both ends (Unicode white space, as QString::trimmed).
QString trimmed(QStringView text);
// The same as a view into `text`, for a caller that only looks at it.
// trimmed_view_unicode always walks the ends; trimmed_view first looks
// whether there is anything to trim.
QStringView trimmed_view_unicode(QStringView text) noexcept;
inline QStringView trimmed_view(QStringView text) noexcept
{
    // Printable ASCII other than the space is never white space: most cells
    // have nothing to trim, and that is seen at their two ends.
    auto plain = [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x80; };
    if (text.isEmpty() || (plain(text.front()) && plain(text.back())))
        return text;
    return trimmed_view_unicode(text);
}

// Code points that a reader cannot see or cannot tell from another as they
// stand: controls (C0, DEL, C1), format characters (the bidirectional
// controls that reorder a name, zero-width spaces and joiners, the byte-order
// mark), surrogates, private-use and unassigned code points, line and
// paragraph separators, every space other than U+0020 (a no-break space
// looks like a space), the default-ignorable code points that draw nothing
// (variation selectors, Hangul fillers, tag characters), and the two marks
// that visible_text puts around a code, so that a name that happens to hold
// them cannot pass for another name's code.
bool is_hidden_code_point(char32_t code_point) noexcept;

// How a name is shown to people: each hidden code point (above) and each
// code point for which `drawable` says false is written as its code between
// single guillemets, "‹U+202E›" (four to six upper-case hex digits). Every
// other code point stays as it is, so a name without such characters shows
// exactly as written, and two different names never show alike. Works per
// code point: a surrogate pair is one character, a lone surrogate is shown
// as its code.
using DrawablePredicate = bool (*)(char32_t);
QString visible_text(QStringView text, DrawablePredicate drawable = nullptr);

// The code points of `text` that visible_text shows as codes, each once, in
// order of first appearance.
QList<char32_t> code_points_shown_as_codes(QStringView text, DrawablePredicate drawable = nullptr);

// "U+202E": a code point as people write it.
QString code_point_label(char32_t code_point);

} // namespace viloris
