#pragma once

// The file side of a load: reading the chosen export from disk, the field
// delimiter its name implies, and the folder the next file dialog opens in.

#include "platform/file_io.h"

#include <QString>

namespace viloris {

// Exports of a 96-well run are tens of kilobytes; even a 384-well plate with
// every optional column stays far below this. Anything larger is not an
// export, and refusing it keeps a wrongly chosen file (a disk image, a video)
// from exhausting memory or stalling the window.
inline constexpr qsizetype MAX_EXPORT_FILE_BYTES = qsizetype{32} * 1024 * 1024;

// Reads the whole export (read_whole_file): a missing file, a denied access,
// a folder, a locked file or a failing read fail with the system's error
// text and number; a FIFO or device never blocks the caller; more than
// MAX_EXPORT_FILE_BYTES fails with FILE_TOO_LARGE.
Result<QByteArray> read_export_file(const QString &path);

// Both take the path as the file dialog gives it, or as typed on the command
// line: on Windows a backslash separates folders as well.

// The delimiter for the file name: ".csv" a comma, ".txt" a tab, compared
// without regard to case; any other extension, or none, a comma. The
// extension runs from the last dot of the file name; dots that only lead the
// name (".txt", "..txt") start no extension.
QChar choose_delimiter(const QString &path);

// The folder part of the path, as the next file dialog's start; "./" when
// the path names no folder. Trailing slashes of the folder are dropped
// except for the root itself ("/", and on Windows "C:/" too: a bare "C:"
// would open the drive's current folder instead of its root).
QString load_directory(const QString &path);

} // namespace viloris
