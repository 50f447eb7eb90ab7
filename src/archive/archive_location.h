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
    // The URL's query options as keyword=value, percent-decoded, in the
    // URL's order: only the keywords of kPostgresqlOptions, each value
    // without control characters or ';' (libpq_connect_options quotes them).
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
// names the URL. A PostgreSQL URL fails when it carries a password (looked
// for first, also where it makes the URL invalid: a space, '#', '"' or '@'
// in it), is not a valid URL, has a port that is not a number, names a
// schema path ("/db/extra"), holds a control character (C0, DEL, C1,
// U+2028, U+2029; percent-encoded too) in its user, host, database or an
// option's value, or names an option libpq is not given by this program
// (each with its own text), so that nothing the user wrote is silently
// dropped or read as another libpq keyword. No message repeats a password:
// the URL is shown without it, and with control characters as codes.
// `postgresql:///?service=NAME` takes everything from the service file.
Result<ArchiveLocation> parse_archive_url(const QString &url);

// The connect options for Qt's PostgreSQL driver from
// PostgresqlLocation::options: each value quoted as libpq's conninfo
// syntax wants it ('...' with '\' and '\'' escaped), the pairs joined by
// ';'. Qt 6's QPSQL driver replaces every ';' with a space and appends the
// result to the conninfo it builds (its own quoted host, dbname, user and
// port), so a value, which holds no ';', reaches libpq whole: "x
// sslmode=disable" stays one application_name.
QString libpq_connect_options(const QStringList &options);

// The archive the window and the command line share when none is given:
// the user's data folder (GenericDataLocation, ~/.local/share on Linux,
// %LOCALAPPDATA% on Windows) + "/viloris/archive.sqlite". The folder is
// named here rather than taken from AppDataLocation, which follows each
// executable's own name and would give the window and viloris-cli two
// archives.
QString default_archive_path();

} // namespace viloris
