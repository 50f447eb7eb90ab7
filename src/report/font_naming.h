#pragma once

// Renaming the family of a TrueType face held in memory.

#include <QByteArray>
#include <QString>

#include <optional>

namespace viloris {

// Gives the face in `font` the family name `family` (name records 1, 16 and
// 21 on the Unicode, Macintosh and Windows platforms); every other name, the
// PostScript name included, stays. The new name table is appended to the
// data and the table directory pointed at it. `family` must be ASCII, since
// the Macintosh records hold one byte per character.
//
// The report faces need this because the Carlito files are installed on the
// system too and Qt merges faces of one family name: under their own name
// the protocols would be set from the system's files, and a bold request
// would pick up Carlito Bold from disk. Under a family of their own only the
// two compiled-in faces exist, and the PDF still names them Carlito and
// Carlito-Italic.
//
// Returns the reason, in words for the operator, when the data are no
// TrueType or OpenType face or its name table cannot be read; `font` is then
// unchanged.
std::optional<QString> rename_font_family(QByteArray &font, const QString &family);

} // namespace viloris
