#pragma once

// One Levey–Jennings chart as data: one control's values of one metric for
// one target, run after run, against the control's baseline, each value
// with the rules it takes part in breaking. The plot layer draws it; the
// export layer writes it as CSV (export/trend_csv.h).

#include "trends/westgard_rules.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// The controls of one target in one run, as the archive or the analysis
// holds them: each control's wells' readings.
struct ControlRun {
    qint64 run_id = 0;   // 0: the run being analysed
    QString recorded_at; // ISO-8601 UTC
    QString export_name;
    bool accepted = false; // the target passed the run's control checks
    std::array<QList<ControlReadings>, CONTROL_COUNT> wells;
};

// The series of one metric from those runs: each control's run value
// (run_metric_value). Runs in which no control has a value are left out.
QList<TrendRun> trend_runs(const QList<ControlRun> &runs, ControlMetric metric);

// A point of the chart.
struct TrendPoint {
    qint64 run_id = 0;
    QString recorded_at;
    QString export_name;
    bool accepted = false;
    double value = 0.0;
    std::optional<double> z;   // absent when the baseline is not usable
    QList<WestgardRule> rules; // each rule it takes part in breaking, once, in table order
    bool rejects() const;      // one of `rules` is a rejection rule
};

struct TrendChartModel {
    QString target; // canonical key
    QString control;
    ControlMetric metric = ControlMetric::FamRfu;
    Baseline baseline;
    QList<TrendPoint> points; // in time order: the runs in which the control has a value
};

// The chart of control `control` (index into trend_controls()) of
// `runs` (one metric's series, in time order), the rules judged over the
// whole series against `baselines`, the points then kept to the local days
// (platform/local_days.h) from `from` to `to` (both included; absent: no
// bound).
TrendChartModel trend_chart_model(const QString &target, int control, ControlMetric metric,
                                  const QList<TrendRun> &runs,
                                  const std::array<Baseline, CONTROL_COUNT> &baselines,
                                  std::optional<QDate> from = std::nullopt,
                                  std::optional<QDate> to = std::nullopt);

// How far an entered baseline may stray from the values recorded before it
// is asked about: its mean outside the recorded range widened by this many
// recorded SDs on each side, its SD more than this factor above or below the
// recorded SD. A control's run values scatter by a few SDs; a baseline
// beyond these bounds is most often a typing slip (a digit too many, a
// comma in the wrong place) or another metric's figure.
inline constexpr double ENTERED_MEAN_MARGIN_SDS = 3.0;
inline constexpr double ENTERED_SD_FACTOR = 3.0;

// An entered baseline against the recorded values of its metric: what those
// are, and which of the entered figures lies far from them.
struct EnteredBaselineDoubt {
    Baseline recorded; // mean and sample SD of the recorded values, and how many
    double lowest = 0.0;
    double highest = 0.0;
    bool mean_far = false;
    bool sd_far = false;
};

// Absent when nothing is far, and when fewer than two values are recorded
// (nothing to judge by). A recorded SD of zero judges the mean against the
// value alone and leaves the SD unjudged.
std::optional<EnteredBaselineDoubt> entered_baseline_doubt(double mean, double sd,
                                                           const QList<double> &recorded);

} // namespace viloris
