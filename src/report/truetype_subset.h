#pragma once

// A TrueType font cut down to the glyphs a document uses, for embedding in a
// PDF. The glyphs are renumbered from 0 (.notdef first, then the used glyphs
// and the components of composite glyphs in their original order), so the
// embedded font holds only what the document draws; its outlines, metrics
// and hinting programs are copied unchanged.

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

namespace viloris {

// The bytes of a font table by its four-letter tag; empty when the font has
// no such table (QRawFont::fontTable answers in this form).
using FontTableReader = std::function<QByteArray(const char *tag)>;

struct TrueTypeSubset {
    QByteArray font;                   // a complete TrueType file
    QHash<quint32, quint32> new_glyph; // original glyph index -> glyph index in `font`
    QList<quint16> advances;           // advance width of each glyph of `font`, in font units
    int units_per_em = 0;
};

// The subset of the font behind `tables` that holds `glyphs` (original glyph
// indexes; duplicates and .notdef are fine). Nothing when the font has no
// TrueType outlines ('glyf' and 'loca'), as a CFF-based OpenType font has, or
// when its tables are damaged.
std::optional<TrueTypeSubset> subset_truetype(const FontTableReader &tables, const QList<quint32> &glyphs);

} // namespace viloris
