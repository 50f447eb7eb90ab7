#include "archive/archive_location.h"

#include "archive/archive_texts.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace viloris {

Result<ArchiveLocation> parse_archive_url(const QString &url)
{
    if (url.trimmed().isEmpty())
        return failure(ARCHIVE_BAD_URL.arg(url));
    if (url.startsWith(u"postgresql://"_s) || url.startsWith(u"postgres://"_s))
        return ArchiveLocation{ArchiveEngine::Postgresql, {}};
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
        return ArchiveLocation{ArchiveEngine::Sqlite, QDir::cleanPath(path)};
    }
    // Any other scheme ("mysql://") is a mistake, not a file name; a
    // Windows drive letter ("C:\...") is a path.
    const qsizetype scheme_end = url.indexOf(u"://"_s);
    if (scheme_end > 1)
        return failure(ARCHIVE_BAD_URL.arg(url));
    return ArchiveLocation{ArchiveEngine::Sqlite, url};
}

QString default_archive_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/viloris/archive.sqlite"_s;
}

} // namespace viloris
