#pragma once

#include <QString>

namespace viloris {

// The report font family's logical name.
inline const QString PDFFONTNAME = QStringLiteral("calibri");

// Registers the two report faces (compiled into the program) under the
// family PDFFONTNAME, once per process, before the window is built. Returns
// false with a readable reason in `error` when a face cannot be registered.
bool register_report_fonts(QString *error);

} // namespace viloris
