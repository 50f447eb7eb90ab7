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

class QFileDevice;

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

// Why no file may be written at `path`: its name holds a symbolic link (on
// Windows also a junction), which the write would follow to wherever the
// link points, a file of anybody's choosing in a folder others may write.
// Absent for a missing file and an ordinary one (a failure to look is left
// to the write, which reports it). The link is never followed or changed.
std::optional<QString> link_refusal(const QString &path);

// Why a file that holds records for this user is not this user's alone:
// another user owns it, or its permissions let the group or everyone write
// it. Absent when neither (or the file is missing). On Linux the owner and
// the mode bits of the file (links followed: the file that is opened);
// names of the owner and the group are given where the system knows them.
// On Windows nothing is checked: who may write a file there is its ACL's
// say, which Qt does not read (QFileInfo::ownerId is always -2 there), and
// the file's folder usually decides it; the archive's NTFS permissions are
// the administrator's to set.
std::optional<QString> foreign_file_refusal(const QString &path);

// Writes `bytes` to `path` as a whole or not at all: through a temporary
// file in the same folder that replaces `path` only once every byte is
// written. On any failure (a refused name, a folder that is missing or not
// writable, a full disk, a file the system holds locked, such as a protocol
// open in a PDF viewer on Windows) the old file of that name stays as it was,
// no partial file is left, and the failure carries the reason (number 0:
// Qt's file classes give the system's text only). A symbolic link or
// junction at `path` is refused with link_refusal's reason, whatever the
// caller means to do with an existing file: the link stays as it was and
// its target is neither written nor replaced.
//
// Who may read the new file: as the system's defaults give (`Default`), or
// its owner alone (`OwnerOnly`: files that hold patients' names or exports),
// set on the temporary file before a byte is written, so that the file is
// never readable by others, not even for a moment. On Windows the folder's
// inherited permissions decide; a user's own data folder is the user's.
enum class FileAccess { Default, OwnerOnly };
Result<void> write_file_atomically(const QString &path, QByteArrayView bytes,
                                   FileAccess access = FileAccess::Default);

// Gives the file `from` the name `to` (both in one folder) unless a file of
// that name is already there, which is never replaced: it fails with
// ErrorKind::Exists and `from` stays as it was. The look and the rename are
// one step of the system (Linux: renameat2 with RENAME_NOREPLACE, or, on a
// file system without it, link() then unlink(), which refuses an existing
// name just as well; Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING),
// so a file that appears between a check and the rename is not replaced
// either. Other failures carry the system's text and number.
Result<void> rename_without_replacing(const QString &from, const QString &to);

// Makes the bytes written to `file` (open for writing) durable on the disk
// (fsync; FlushFileBuffers on Windows) before the file is given its name.
Result<void> flush_to_storage(QFileDevice &file);

// The temporary names write_new_file uses: a leading "." and a trailing
// ".part" around the final name and a random part, ".NAME.RANDOM.part",
// which a program that watches the folder must ignore. A writer that is
// killed can leave such a file, never a file under its final name.
QString partial_file_name(const QString &name);
bool is_partial_file_name(const QString &name);

// Writes `bytes` as the new file `name` in `folder`, for a program that
// watches the folder and takes each file that appears: a temporary file
// (partial_file_name) is written, flushed to the disk and only then given
// its name by rename_without_replacing, so the name never holds half a
// file, and a file already there under that name is never replaced
// (ErrorKind::Exists). On any failure the temporary file is removed and the
// folder is as it was. A missing folder fails with ErrorKind::Unreachable,
// one that may not be written with the system's reason.
Result<void> write_new_file(const QString &folder, const QString &name, QByteArrayView bytes,
                            FileAccess access = FileAccess::Default);

// Whether `a` and `b` name one file, however they are spelt: "./x", "d/../x"
// and a symbolic link name the file they resolve to, and on Windows names
// differ only in case. A missing file is named by its resolved folder and
// its name, so that two outputs not yet written compare too. (A second hard
// link to a file is another name: an atomic write replaces that name only,
// so the other keeps its bytes.)
bool same_file(const QString &a, const QString &b);

// True when `folder` is the root of a drive ("C:", in a system with drive
// letters), which must keep its separator to name the root instead of the
// drive's current folder.
bool is_bare_drive(QStringView folder);

} // namespace viloris
