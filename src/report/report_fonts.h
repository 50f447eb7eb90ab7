#pragma once

#include "platform/result.h"

#include <QString>
#include <QStringView>

namespace viloris {

// The report font family's logical name.
inline const QString PDFFONTNAME = QStringLiteral("calibri");

// Registers the two report faces (compiled into the program) under the
// family PDFFONTNAME, once per process, before the window is built. Fails
// with a readable reason when a face cannot be registered; later calls give
// the first call's outcome.
Result<void> register_report_fonts();

// Whether both report faces hold a glyph for the code point. Qt would set a
// character the faces lack in whatever font the machine has, or as a box;
// the protocols show its code instead (printed_name). Needs the application
// object, as the fonts do.
bool report_fonts_draw(char32_t code_point);

// A name (sample, operator) as the protocols print it: visible_text with the
// report faces' coverage, so that a hidden character and one the faces cannot
// draw both print as their code, "‹U+05D0›". A name of characters the faces
// draw prints as written.
QString printed_name(QStringView name);

} // namespace viloris
