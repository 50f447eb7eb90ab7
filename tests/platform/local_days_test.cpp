// The archive's UTC stamps read as the local days and times of the
// workstation, in a fixed zone east of UTC (Moscow's UTC+3, as the POSIX
// zone "MSK-3", which needs no time-zone files) and in UTC itself.
#include "platform/local_days.h"

#include <QDate>
#include <QString>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// Sets TZ for one test and puts it back.
class InZone {
public:
    explicit InZone(const char *zone)
        : had_(qEnvironmentVariableIsSet("TZ"))
        , before_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~InZone()
    {
        if (had_)
            qputenv("TZ", before_);
        else
            qunsetenv("TZ");
        tzset();
    }
    InZone(const InZone &) = delete;
    InZone &operator=(const InZone &) = delete;

private:
    bool had_;
    QByteArray before_;
};

struct StampCase {
    const char *name;
    const char *zone;
    QString stamp;
    QDate day;    // invalid: no stamp
    QString time; // as people read it
};

class LocalDays : public testing::TestWithParam<StampCase> {};

TEST_P(LocalDays, AStampIsOnItsLocalDayAndReadInLocalTime)
{
    const StampCase &c = GetParam();
    const InZone zone(c.zone);
    EXPECT_EQ(local_day_of(c.stamp), c.day);
    EXPECT_EQ(local_time_text(c.stamp), c.time);
}

INSTANTIATE_TEST_SUITE_P(Stamps, LocalDays,
                         testing::Values(
                             // 22:30 UTC is 01:30 of the next day in Moscow.
                             StampCase{"after_midnight_in_moscow", "MSK-3", u"2026-12-14T22:30:00.000Z"_s,
                                       QDate(2026, 12, 15), u"2026-12-15 01:30"_s},
                             StampCase{"before_midnight_in_moscow", "MSK-3", u"2026-12-14T20:59:59.999Z"_s,
                                       QDate(2026, 12, 14), u"2026-12-14 23:59"_s},
                             StampCase{"the_same_stamp_in_utc", "UTC0", u"2026-12-14T22:30:00.000Z"_s,
                                       QDate(2026, 12, 14), u"2026-12-14 22:30"_s},
                             // A year's last run in Moscow is the next year's first.
                             StampCase{"new_year", "MSK-3", u"2026-12-31T21:00:00.000Z"_s, QDate(2027, 1, 1),
                                       u"2027-01-01 00:00"_s},
                             StampCase{"no_stamp", "MSK-3", u"вчера"_s, QDate(), u"вчера"_s}),
                         [](const testing::TestParamInfo<StampCase> &param_info) {
                             return std::string(param_info.param.name);
                         });

// The bounds compare with stored stamps as text: a stamp is on the day or
// later exactly when it is at or above the day's start.
TEST(LocalDayStart, IsTheUtcStampOfTheLocalMidnightInTheStoredForm)
{
    {
        const InZone zone("MSK-3");
        EXPECT_EQ(local_day_start_stamp(QDate(2026, 12, 15)), u"2026-12-14T21:00:00.000Z"_s);
        EXPECT_GE(u"2026-12-14T22:30:00.000Z"_s, local_day_start_stamp(QDate(2026, 12, 15)));
        EXPECT_LT(u"2026-12-14T20:59:59.999Z"_s, local_day_start_stamp(QDate(2026, 12, 15)));
    }
    const InZone zone("UTC0");
    EXPECT_EQ(local_day_start_stamp(QDate(2026, 12, 15)), u"2026-12-15T00:00:00.000Z"_s);
}

} // namespace
