#include "archive/archive_settings.h"

#include "archive/archive_location.h"

#include <QSettings>

#include <memory>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

namespace {

const QString kSharedKey = u"archive/shared"_s;
const QString kUrlKey = u"archive/url"_s;

std::unique_ptr<QSettings> settings_at(const QString &settings_file)
{
    if (settings_file.isEmpty())
        return std::make_unique<QSettings>(u"Viloris"_s, u"Viloris"_s);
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
