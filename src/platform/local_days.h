#pragma once

// The days people mean: the days of this computer's clock. The archive
// stamps every record in UTC ("2026-12-14T22:30:00.000Z", ISO-8601 with
// milliseconds), which sorts as the times do; a person filters and reads by
// the local day, so that a run at 01:30 in Moscow is on the day it was made
// and not on the UTC day before it.

#include <QDate>
#include <QString>

namespace viloris {

// The local day of a stored UTC stamp; invalid for a text that is no such
// stamp.
QDate local_day_of(const QString &utc_stamp);

// The stored form of the first instant of local day `day` (its start of day,
// which a change of clocks may move off midnight): a stamp lies on `day` or
// later exactly when it compares at or above this text, and before `day`
// when below it.
QString local_day_start_stamp(const QDate &day);

// A stored stamp as people read it, "2026-12-15 01:30" in local time; a text
// that is no stamp is given back as it is.
QString local_time_text(const QString &utc_stamp);

} // namespace viloris
