#pragma once

// Control charts written by hand for the chart tests and benchmarks: each
// point's value is given as its distance from the mean in standard
// deviations, and its rules as Westgard's would mark it, so that a test
// reads which point should look how.

#include "trends/trend_chart.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

inline const QString C2_TARGET = u"CYP2C19*2"_s;
inline constexpr double MEAN = 25.31;
inline constexpr double SD = 0.42;

inline Baseline first_runs_baseline(double mean = MEAN, double sd = SD, int values = BASELINE_RUNS)
{
    Baseline b;
    b.source = BaselineSource::FirstRuns;
    b.mean = mean;
    b.sd = sd;
    b.values = values;
    return b;
}

// Recorded at 09:30 UTC, `day` days after 9 January 2025, `minutes` later.
inline QString recorded_on(int day, int minutes = 0)
{
    const QDateTime start(QDate(2025, 1, 9), QTime(9, 30), QTimeZone::utc());
    return start.addDays(day).addSecs(60 * minutes).toString(Qt::ISODate);
}

struct ZPoint {
    double z;
    QList<WestgardRule> rules = {};
    bool accepted = true;
    int day = -1; // -1: the point's index
};

// A PKO-1 chart of FAM Cq whose points stand `z` SD from `baseline`'s mean.
inline TrendChartModel chart_of(const QList<ZPoint> &points, const Baseline &baseline = first_runs_baseline())
{
    TrendChartModel chart;
    chart.target = C2_TARGET;
    chart.control = u"PKO-1"_s;
    chart.metric = ControlMetric::FamCq;
    chart.baseline = baseline;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const ZPoint &zp = points[i];
        TrendPoint p;
        p.run_id = 101 + i;
        p.recorded_at = recorded_on(zp.day < 0 ? int(i) : zp.day);
        p.export_name = u"run_%1.txt"_s.arg(101 + i);
        p.accepted = zp.accepted;
        p.value = baseline.mean + zp.z * baseline.sd;
        if (baseline.usable())
            p.z = zp.z;
        p.rules = zp.rules;
        chart.points.append(p);
    }
    return chart;
}

// Sixty runs, about a run a day and sometimes two: a 1-2s warning in the
// baseline, a 1-3s at run 25 whose target also failed its control checks,
// four runs past +1 SD (4-1s, runs 30 to 33), ten below the mean (10-x,
// runs 40 to 49), a run that was not accepted and a late 1-2s warning.
inline TrendChartModel sixty_run_chart()
{
    using W = WestgardRule;
    const QList<double> z = {
        0.3,  -0.8, 1.1,  -0.2, 0.6,  -1.4, 0.9,  0.1,  -0.5, 1.5,  // 0-9
        -1.0, 0.4,  2.3,  -0.6, 0.2,  -1.7, 0.8,  -0.3, 1.2,  -0.9, // 10-19
        0.5,  -0.4, 1.6,  -1.2, 0.7,  3.4,  -0.1, 0.9,  -1.5, 0.2,  // 20-29
        1.3,  1.5,  1.2,  1.7,  -0.6, 0.4,  -1.1, 0.8,  -0.2, 0.6,  // 30-39
        -0.4, -0.8, -0.3, -1.1, -0.6, -0.2, -0.9, -0.5, -0.7, -1.2, // 40-49
        0.7,  -0.3, 1.0,  -1.3, 0.5,  -2.2, 0.9,  -0.4, 1.4,  0.1,  // 50-59
    };
    QList<ZPoint> points;
    int day = 0;
    for (qsizetype i = 0; i < z.size(); ++i) {
        ZPoint p{z[i]};
        p.day = day;
        // Two runs on some days, a weekend gap on others.
        day += i % 7 == 3 ? 0 : i % 7 == 5 ? 3 : 1;
        if (i == 12 || i == 55)
            p.rules = {W::R1_2s};
        if (i == 25) {
            p.rules = {W::R1_2s, W::R1_3s};
            p.accepted = false;
        }
        if (i >= 30 && i <= 33)
            p.rules = {W::R4_1s};
        if (i >= 40 && i <= 49)
            p.rules = {W::R10x};
        if (i == 52)
            p.accepted = false;
        points.append(p);
    }
    return chart_of(points);
}

// `n` runs a day apart whose values wander within ±2.1 SD, every
// thirteenth beyond 3 SD (1-3s) and every seventh else past 2 SD (1-2s),
// every seventeenth not accepted: a long series with many labels to place.
// Only those two rules are marked; the chart does not judge, it draws.
inline TrendChartModel long_chart(int n)
{
    QList<ZPoint> points;
    for (int i = 0; i < n; ++i) {
        ZPoint p{std::sin(i * 0.37) * 1.6 + std::cos(i * 1.3) * 0.5};
        if (i % 13 == 0) {
            p.z = i % 26 == 0 ? 3.4 : -3.3;
            p.rules = {WestgardRule::R1_2s, WestgardRule::R1_3s};
        } else if (i % 7 == 0) {
            p.z = 2.4;
            p.rules = {WestgardRule::R1_2s};
        }
        p.accepted = i % 17 != 0;
        points.append(p);
    }
    return chart_of(points);
}

} // namespace viloris::test
