#include "archive/archive_settings.h"

#include "archive/archive_location.h"

#include <QDir>
#include <QFileInfo>

#include <QSettings>

#include <memory>

namespace viloris {

// QStringLiteral: clang-tidy 14 takes a using-declaration of operator""_s
// used only in this file's initialisers for unused.
namespace {

const QString kSharedKey = QStringLiteral("archive/shared");
const QString kUrlKey = QStringLiteral("archive/url");

std::unique_ptr<QSettings> settings_at(const QString &settings_file)
{
    if (settings_file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Viloris"), QStringLiteral("Viloris"));
    return std::make_unique<QSettings>(settings_file, QSettings::IniFormat);
}

} // namespace

ArchiveSettings read_archive_settings(const QString &settings_file)
{
    const std::unique_ptr<QSettings> settings = settings_at(settings_file);
    return {settings->value(kSharedKey, false).toBool(), settings->value(kUrlKey).toString()};
}

Result<void> write_archive_settings(const QString &settings_file, const ArchiveSettings &settings)
{
    const std::unique_ptr<QSettings> stored = settings_at(settings_file);
    const QString where =
        settings_file.isEmpty() ? stored->fileName() : QDir::toNativeSeparators(settings_file);
    // Refused before anything is set: QSettings keeps values it could not
    // write in a cache that every later reader of the file in this process
    // shares, so a failed write would otherwise read back as saved.
    if (!stored->isWritable())
        return failure(ARCHIVE_SETTINGS_NOT_SAVED.arg(where));
    const QVariant shared_before = stored->value(kSharedKey);
    const QVariant url_before = stored->value(kUrlKey);
    stored->setValue(kSharedKey, settings.shared);
    stored->setValue(kUrlKey, settings.url);
    stored->sync();
    if (stored->status() == QSettings::NoError)
        return {};
    // The write failed after all (a full disk, a folder gone read-only):
    // the shared cache is given back what it held.
    const auto restore = [&](const QString &key, const QVariant &before) {
        if (before.isValid())
            stored->setValue(key, before);
        else
            stored->remove(key);
    };
    restore(kSharedKey, shared_before);
    restore(kUrlKey, url_before);
    return failure(ARCHIVE_SETTINGS_NOT_SAVED.arg(where));
}

bool is_configured_shared_sqlite_archive(const QString &path)
{
    const ArchiveSettings settings = read_archive_settings(QString());
    if (!settings.shared || settings.url.trimmed().isEmpty())
        return false;
    const Result<ArchiveLocation> shared = parse_archive_url(settings.url.trimmed());
    if (!shared || shared->engine != ArchiveEngine::Sqlite)
        return false;
    const QString configured = QFileInfo(shared->path).canonicalFilePath();
    return !configured.isEmpty() && configured == QFileInfo(path).canonicalFilePath();
}

QString archive_url_of(const ArchiveSettings &settings)
{
    if (settings.shared && !settings.url.trimmed().isEmpty())
        return settings.url.trimmed();
    return default_archive_path();
}

} // namespace viloris
