#pragma once

#include "platform/result.h"

#include <QString>

namespace viloris {

// The report font family's logical name.
inline const QString PDFFONTNAME = QStringLiteral("calibri");

// Registers the two report faces (compiled into the program) under the
// family PDFFONTNAME, once per process, before the window is built. Fails
// with a readable reason when a face cannot be registered; later calls give
// the first call's outcome.
Result<void> register_report_fonts();

} // namespace viloris
