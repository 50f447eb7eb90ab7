#pragma once

// Where this workstation records: its own archive in the user's data folder,
// or an archive the laboratory shares (a file on a network folder, a
// PostgreSQL database). Kept in the user's settings (organisation "Viloris",
// application "Viloris") under "archive/shared" and "archive/url", and read
// again for every record, so that a change takes effect for the next one.

#include "platform/result.h"

#include <QString>

namespace viloris {

// %1 the settings file (the registry key on Windows).
inline const QString ARCHIVE_SETTINGS_NOT_SAVED =
    QStringLiteral("Настройки архива не сохранены: не удалось записать файл настроек «%1». Прежние "
                   "настройки не изменены.");

struct ArchiveSettings {
    // The workstation records into the archive `url` names; otherwise into
    // default_archive_path(), and `url` is only kept for the next switch.
    bool shared = false;
    QString url;

    friend bool operator==(const ArchiveSettings &, const ArchiveSettings &) = default;
};

// `settings_file` empty: the user's settings; otherwise an INI file of that
// path (a test's own, or one a laboratory hands out). Absent keys read as
// the defaults above.
ArchiveSettings read_archive_settings(const QString &settings_file);
// Stores both keys, or neither: settings that cannot be written (a file or
// folder that may not be written, a path that is a folder, a failed write)
// fail with ARCHIVE_SETTINGS_NOT_SAVED, and what read_archive_settings gives
// afterwards, in this process too, is what it gave before.
Result<void> write_archive_settings(const QString &settings_file, const ArchiveSettings &settings);

// The URL records go to: the shared one when it is chosen and given, else
// default_archive_path().
QString archive_url_of(const ArchiveSettings &settings);

// Whether `path` is the SQLite file of the shared archive this
// workstation's settings (the user's, as the window reads them) choose: the
// same file, however the path is spelt. The one archive that may belong to
// another user or be writable by others.
bool is_configured_shared_sqlite_archive(const QString &path);

} // namespace viloris
