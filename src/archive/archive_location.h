#pragma once

// Where a run archive lives. An archive is named by a URL: a plain path or
// `sqlite:///abs/path` is an SQLite file; `postgresql://user@host:port/db`
// (or `postgres://`) names a database on a PostgreSQL server shared by the
// laboratory's workstations.

#include "platform/result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

enum class ArchiveEngine { Sqlite, Postgresql };

// A PostgreSQL archive's connection, as libpq takes it. No password: the
// URL may not carry one, so that it never reaches a command line, a log or
// a protocol; libpq finds it in the user's password file (~/.pgpass,
// %APPDATA%\postgresql\pgpass.conf) or a service file.
struct PostgresqlLocation {
    QString user; // percent-decoded; empty: libpq's default (the OS user, or the service's)
    QString host; // empty: libpq's default (the local socket, or the service's)
    std::optional<int> port;
    QString database; // percent-decoded; empty: libpq's default
    // The URL's query options as libpq keyword=value pairs, in the URL's
    // order: only the keywords of kPostgresqlOptions.
    QStringList options;

    friend bool operator==(const PostgresqlLocation &, const PostgresqlLocation &) = default;
};

struct ArchiveLocation {
    ArchiveEngine engine = ArchiveEngine::Sqlite;
    // The SQLite file; empty for PostgreSQL.
    QString path;
    // The server's database; absent for SQLite.
    std::optional<PostgresqlLocation> postgresql;
};

// The libpq keywords a PostgreSQL URL may give as query options.
inline const QStringList kPostgresqlOptions = {
    QStringLiteral("sslmode"), QStringLiteral("sslrootcert"),     QStringLiteral("sslcert"),
    QStringLiteral("sslkey"),  QStringLiteral("connect_timeout"), QStringLiteral("application_name"),
    QStringLiteral("service")};

// Reads an archive URL. An empty text, an unknown scheme ("mysql://", a
// "sqlite:" without an absolute path) fails with the Russian text that
// names the URL. A PostgreSQL URL fails when it is not a valid URL, carries
// a password, has a port that is not a number, names a schema path
// ("/db/extra") or an option libpq is not given by this program (each with
// its own text), so that nothing the user wrote is silently dropped.
// `postgresql:///?service=NAME` takes everything from the service file.
Result<ArchiveLocation> parse_archive_url(const QString &url);

// The archive the window and the command line share when none is given:
// the user's data folder (GenericDataLocation, ~/.local/share on Linux,
// %LOCALAPPDATA% on Windows) + "/viloris/archive.sqlite". The folder is
// named here rather than taken from AppDataLocation, which follows each
// executable's own name and would give the window and viloris-cli two
// archives.
QString default_archive_path();

} // namespace viloris
