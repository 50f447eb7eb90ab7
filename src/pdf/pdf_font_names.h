#pragma once

// The names of the fonts embedded in a PDF as Qt writes them.

#include "platform/result.h"

#include <QByteArray>

namespace viloris {

// `pdf` with the /BaseFont of every Type0 font and of its CIDFontType2
// descendant set to the /FontName of the descendant's font descriptor, the
// subset name with its six-letter tag ("QABCDE+Carlito"), as a font that
// embeds only the glyphs it uses must be named. Qt writes the tag into the
// descriptor only. The objects are rewritten in place and the
// cross-reference table is recomputed, so the file keeps one section; fonts
// without a tagged descriptor are left as they are.
//
// Only a file of one cross-reference table starting at object 0, as Qt
// writes it, is accepted; anything else fails with the reason.
Result<QByteArray> with_subset_tags_in_base_fonts(const QByteArray &pdf);

} // namespace viloris
