#pragma once

// The file side of a load: reading the chosen export from disk, the field
// delimiter its name implies, and the folder the next file dialog opens in.

#include <QByteArray>
#include <QString>

namespace viloris {

// Exports of a 96-well run are tens of kilobytes; even a 384-well plate with
// every optional column stays far below this. Anything larger is not an
// export, and refusing it keeps a wrongly chosen file (a disk image, a video)
// from exhausting memory or stalling the window.
inline constexpr qsizetype MAX_EXPORT_FILE_BYTES = 32 * 1024 * 1024;

struct FileReadResult {
    enum class Status {
        Ok,
        IoError,  // the system refused to open or read: sys_errno and sys_error are set
        TooLarge, // more than MAX_EXPORT_FILE_BYTES: not an export
    };
    Status status = Status::Ok;
    QByteArray bytes;
    int sys_errno = 0;
    QString sys_error; // the system's text for sys_errno (strerror)
};

// Reads the whole file. A missing file, a denied access, a directory (EISDIR
// on read) or a failing read give IoError with the system's error number and
// text; the file is always closed again. A FIFO or device does not block the
// caller forever at open, and an endless source stops at the size limit.
FileReadResult read_export_file(const QString &path);

// The delimiter for the file name: ".csv" a comma, ".txt" a tab, compared
// without regard to case; any other extension, or none, a comma. The
// extension runs from the last dot of the file name; dots that only lead the
// name (".txt", "..txt") start no extension.
QChar choose_delimiter(const QString &path);

// The folder part of the path, as the next file dialog's start; "./" when
// the path names no folder. Trailing slashes of the folder are dropped
// except for the root itself.
QString load_directory(const QString &path);

} // namespace viloris
