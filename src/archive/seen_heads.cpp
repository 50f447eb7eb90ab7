/*
 * Detects an archive whose chain has lost a link by comparing it with the head remembered in a
 * per-user INI file. A check reads the archive's current head, looks up the remembered one, asks
 * the archive whether it still holds that link, and only then overwrites the entry. Lookup and
 * storing share one key derivation, so both must change together.
 */
#include "archive/seen_heads.h"

#include "archive/archive_texts.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

namespace viloris {

using namespace Qt::Literals::StringLiterals;

namespace {

// An SQLite file by its resolved path, so that two spellings of one file
// are one archive; a server's URL as given.
QString archive_key(const QString &where)
{
    const QFileInfo file(where);
    const QString name = file.exists() ? file.canonicalFilePath() : where;
    // The hex digest contains no slash, so the path's own separators cannot become nested
    // QSettings groups.
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

QString default_seen_heads_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/viloris/seen-heads.ini"_s;
}

Error chain_rewound(const QString &where, const ChainHead &seen, const ChainHead &now)
{
    return Error{ARCHIVE_CHAIN_REWOUND.arg(where)
                     .arg(seen.id)
                     .arg(seen.hash.left(16))
                     .arg(now.id)
                     .arg(now.hash.isEmpty() ? u"—"_s : now.hash.left(16)),
                 0, ErrorKind::Rewound};
}

SeenHeads::SeenHeads(QString file)
    : file_(std::move(file))
{
}

std::optional<ChainHead> SeenHeads::seen(const QString &where) const
{
    if (file_.isEmpty())
        return std::nullopt;
    const QSettings settings(file_, QSettings::IniFormat);
    const QString key = archive_key(where);
    bool ok = false;
    const qint64 id = settings.value(key + u"/id"_s).toLongLong(&ok);
    // A missing or non-numeric id clears ok and counts as never seen, as does 0 or a negative id.
    if (!ok || id <= 0)
        return std::nullopt;
    return ChainHead{id, settings.value(key + u"/hash"_s).toString()};
}

Result<void> SeenHeads::check_and_note(const RunArchive &archive)
{
    if (file_.isEmpty())
        return {};
    // Read before the comparison: a record appended later is simply not noted until the next call.
    const Result<ChainHead> now = archive.head();
    if (!now)
        return tl::unexpected(now.error());
    // With nothing remembered there is no comparison, and the current head becomes the baseline.
    if (const std::optional<ChainHead> seen = this->seen(archive.path())) {
        const Result<bool> holds = archive.holds(*seen);
        if (!holds)
            return tl::unexpected(holds.error());
        if (!*holds)
            return tl::unexpected(chain_rewound(archive.path(), *seen, *now));
    }
    // An id of 0 is not stored, since seen() would read it as absent; any earlier entry stays.
    if (now->id == 0)
        return {};
    QSettings settings(file_, QSettings::IniFormat);
    const QString key = archive_key(archive.path());
    settings.setValue(key + u"/where"_s, archive.path());
    settings.setValue(key + u"/id"_s, now->id);
    settings.setValue(key + u"/hash"_s, now->hash);
    // setValue reports no error, so the write is forced here for status() to reveal a failure.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return failure(ARCHIVE_SEEN_HEAD_NOT_KEPT.arg(file_));
    return {};
}

} // namespace viloris
