#include "platform/local_days.h"

#include <QDateTime>
#include <QTimeZone>

namespace viloris {

namespace {

QDateTime utc_time_of(const QString &utc_stamp)
{
    QDateTime time = QDateTime::fromString(utc_stamp, Qt::ISODateWithMs);
    // A stamp without its "Z" is UTC too: it is the archive's.
    if (time.isValid() && time.timeSpec() != Qt::UTC && time.timeSpec() != Qt::OffsetFromUTC)
        time.setTimeZone(QTimeZone::utc());
    return time;
}

} // namespace

QDate local_day_of(const QString &utc_stamp)
{
    const QDateTime time = utc_time_of(utc_stamp);
    return time.isValid() ? time.toLocalTime().date() : QDate();
}

QString local_day_start_stamp(const QDate &day)
{
    return day.startOfDay(Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
}

QString local_time_text(const QString &utc_stamp)
{
    const QDateTime time = utc_time_of(utc_stamp);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : utc_stamp;
}

} // namespace viloris
