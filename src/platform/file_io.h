#pragma once

// The few things about files that Qt's portable classes cannot do exactly,
// behind one interface with a body per platform (platform_posix.cpp,
// platform_windows.cpp): reading a whole file with the system's own error
// number and text, refusing file names the system would misread, and the
// one atomic write that every output file of Viloris goes through.

#include "platform/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace viloris {

// The failure's text when a file is larger than the caller's limit (its
// number is 0; a failure of the system always carries the system's number).
inline const QString FILE_TOO_LARGE = QStringLiteral("the file is too large");

// Reads the whole file at `path` ('/' or, on Windows, '\\' separators; a
// drive letter or a \\server\share prefix on Windows). A missing file, a
// denied access, a folder, a file another program holds locked, or a failing
// read fail with the system's error text and number (strerror and errno on
// Linux, the system message and GetLastError on Windows); the file is
// always closed again. A FIFO, a pipe or a device never blocks the
// caller: on Windows a device such as NUL or CON reads as empty, on Linux a
// FIFO without a writer reads as empty and an endless device stops at the
// limit. More than `max_bytes` fails with FILE_TOO_LARGE.
Result<QByteArray> read_whole_file(const QString &path, qsizetype max_bytes);

// The system's text for an error number of read_whole_file, in the form
// strerror gives it: one line, no trailing full stop.
QString system_error_text(int sys_errno);

// Why the system would misread the last component of `path` as a file name,
// or absent when it is an ordinary name. On Windows: a reserved device name
// ("NUL", "CON", "COM1", "LPT1", ... also with an extension: "nul.pdf"
// is the device), a character Windows forbids in names (< > : " | ? * and
// control characters), or a name ending in a dot or a space, which Windows
// would silently strip. On Linux every name that reaches here is allowed.
std::optional<QString> file_name_refusal(QStringView path);

// Writes `bytes` to `path` as a whole or not at all: through a temporary
// file in the same folder that replaces `path` only once every byte is
// written. On any failure (a refused name, a folder that is missing or not
// writable, a full disk, a file the system holds locked, such as a protocol
// open in a PDF viewer on Windows) the old file of that name stays as it was,
// no partial file is left, and the failure carries the reason (number 0:
// Qt's file classes give the system's text only).
//
// Who may read the new file: as the system's defaults give (`Default`), or
// its owner alone (`OwnerOnly`: files that hold patients' names or exports),
// set on the temporary file before a byte is written, so that the file is
// never readable by others, not even for a moment. On Windows the folder's
// inherited permissions decide; a user's own data folder is the user's.
enum class FileAccess { Default, OwnerOnly };
Result<void> write_file_atomically(const QString &path, QByteArrayView bytes,
                                   FileAccess access = FileAccess::Default);

// True when `folder` is the root of a drive ("C:", in a system with drive
// letters), which must keep its separator to name the root instead of the
// drive's current folder.
bool is_bare_drive(QStringView folder);

} // namespace viloris
