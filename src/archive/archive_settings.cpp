#include "archive/archive_settings.h"

#include "archive/archive_location.h"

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

void write_archive_settings(const QString &settings_file, const ArchiveSettings &settings)
{
    const std::unique_ptr<QSettings> stored = settings_at(settings_file);
    stored->setValue(kSharedKey, settings.shared);
    stored->setValue(kUrlKey, settings.url);
    stored->sync();
}

QString archive_url_of(const ArchiveSettings &settings)
{
    if (settings.shared && !settings.url.trimmed().isEmpty())
        return settings.url.trimmed();
    return default_archive_path();
}

} // namespace viloris
