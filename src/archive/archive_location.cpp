#include "archive/archive_location.h"

#include "archive/archive_texts.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace viloris {

namespace {

Result<ArchiveLocation> parse_postgresql_url(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return failure(ARCHIVE_BAD_URL.arg(url));
    if (!parsed.password().isEmpty())
        return failure(ARCHIVE_PG_PASSWORD_IN_URL.arg(parsed.toDisplayString(QUrl::RemovePassword)));
    if (!parsed.fragment().isEmpty())
        return failure(ARCHIVE_BAD_URL.arg(url));
    // QUrl gives -1 for a missing port and for one that is not a number;
    // the latter makes the URL invalid above.
    PostgresqlLocation location;
    location.user = parsed.userName(QUrl::FullyDecoded);
    location.host = parsed.host(QUrl::FullyDecoded);
    if (parsed.port() != -1)
        location.port = parsed.port();
    QString database = parsed.path(QUrl::FullyDecoded);
    if (database.startsWith(u'/'))
        database.remove(0, 1);
    if (database.contains(u'/'))
        return failure(ARCHIVE_BAD_URL.arg(url));
    location.database = database;
    const QUrlQuery query(parsed);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!kPostgresqlOptions.contains(key))
            return failure(ARCHIVE_PG_UNKNOWN_OPTION.arg(key, kPostgresqlOptions.join(u", "_s)));
        // Qt's driver joins the options with ';' and turns each ';' into
        // the space between libpq's pairs: a value may hold neither.
        if (value.isEmpty() || value.contains(u';') || value.contains(u' ') || value.contains(u'\''))
            return failure(ARCHIVE_PG_BAD_OPTION_VALUE.arg(key, value));
        location.options.append(key + u'=' + value);
    }
    return ArchiveLocation{ArchiveEngine::Postgresql, {}, location};
}

} // namespace

Result<ArchiveLocation> parse_archive_url(const QString &url)
{
    if (url.trimmed().isEmpty())
        return failure(ARCHIVE_BAD_URL.arg(url));
    if (url.startsWith(u"postgresql://"_s) || url.startsWith(u"postgres://"_s))
        return parse_postgresql_url(url);
    if (url.startsWith(u"sqlite:"_s)) {
        // sqlite:///abs/path on Linux, sqlite:///C:/path on Windows.
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() || !parsed.host().isEmpty() || parsed.path().isEmpty() ||
            !url.startsWith(u"sqlite:///"_s))
            return failure(ARCHIVE_BAD_URL.arg(url));
        QString path = parsed.path();
        // "/C:/x" names the Windows path "C:/x".
        if (path.size() > 3 && path[2] == u':' && path[1].isLetter())
            path.remove(0, 1);
        return ArchiveLocation{ArchiveEngine::Sqlite, QDir::cleanPath(path), std::nullopt};
    }
    // Any other scheme ("mysql://") is a mistake, not a file name; a
    // Windows drive letter ("C:\...") is a path.
    const qsizetype scheme_end = url.indexOf(u"://"_s);
    if (scheme_end > 1)
        return failure(ARCHIVE_BAD_URL.arg(url));
    return ArchiveLocation{ArchiveEngine::Sqlite, url, std::nullopt};
}

QString default_archive_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/viloris/archive.sqlite"_s;
}

} // namespace viloris
