#pragma once

// Where a run archive lives. An archive is named by a URL: a plain path or
// `sqlite:///abs/path` is an SQLite file; `postgresql://user@host:port/db`
// names a PostgreSQL database, which this build cannot open yet.

#include "platform/result.h"

#include <QString>

namespace viloris {

enum class ArchiveEngine { Sqlite, Postgresql };

struct ArchiveLocation {
    ArchiveEngine engine = ArchiveEngine::Sqlite;
    // The SQLite file; empty for PostgreSQL.
    QString path;
};

// Reads an archive URL. An empty text, an unknown scheme ("mysql://", a
// "sqlite:" without an absolute path) fails with the Russian text that
// names the URL; PostgreSQL is recognised, so that the caller can say that
// this build does not support it rather than that the URL is wrong.
Result<ArchiveLocation> parse_archive_url(const QString &url);

// The archive the window and the command line share when none is given:
// the user's data folder (GenericDataLocation, ~/.local/share on Linux,
// %LOCALAPPDATA% on Windows) + "/viloris/archive.sqlite". The folder is
// named here rather than taken from AppDataLocation, which follows each
// executable's own name and would give the window and viloris-cli two
// archives.
QString default_archive_path();

} // namespace viloris
