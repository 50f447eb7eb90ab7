#include "trends/trend_chart.h"

#include "platform/local_days.h"

#include <algorithm>

namespace viloris {

QList<TrendRun> trend_runs(const QList<ControlRun> &runs, ControlMetric metric)
{
    QList<TrendRun> series;
    series.reserve(runs.size());
    for (const ControlRun &run : runs) {
        TrendRun point{run.run_id, run.recorded_at, run.export_name, run.accepted, {}};
        bool any = false;
        for (size_t control = 0; control < run.wells.size(); ++control) {
            point.values[control] = run_metric_value(metric, run.wells[control]);
            any = any || point.values[control].has_value();
        }
        if (any)
            series.append(std::move(point));
    }
    return series;
}

bool TrendPoint::rejects() const
{
    return std::any_of(rules.begin(), rules.end(), [](WestgardRule rule) { return rule_info(rule).rejects; });
}

namespace {

// recorded_at is UTC; the days are the local days the chart shows its
// points on.
bool within_days(const QString &recorded_at, std::optional<QDate> from, std::optional<QDate> to)
{
    const QDate day = local_day_of(recorded_at);
    return (!from || day >= *from) && (!to || day <= *to);
}

} // namespace

TrendChartModel trend_chart_model(const QString &target, int control, ControlMetric metric,
                                  const QList<TrendRun> &runs,
                                  const std::array<Baseline, CONTROL_COUNT> &baselines,
                                  std::optional<QDate> from, std::optional<QDate> to)
{
    Q_ASSERT(control >= 0 && control < CONTROL_COUNT);
    TrendChartModel chart;
    chart.target = target;
    chart.control = trend_controls().at(control);
    chart.metric = metric;
    chart.baseline = baselines[static_cast<size_t>(control)];

    // Which rules each run's value of this control takes part in.
    QList<QList<WestgardRule>> rules(runs.size());
    for (const RuleBreak &found : westgard_breaks(runs, baselines)) {
        for (const RulePoint &point : found.points) {
            if (point.control == control && !rules[point.run].contains(found.rule))
                rules[point.run].append(found.rule);
        }
    }
    for (int run = 0; run < runs.size(); ++run) {
        const std::optional<double> &value = runs[run].values[static_cast<size_t>(control)];
        if (!value || !within_days(runs[run].recorded_at, from, to))
            continue;
        TrendPoint point{runs[run].run_id,
                         runs[run].recorded_at,
                         runs[run].export_name,
                         runs[run].accepted,
                         *value,
                         std::nullopt,
                         {}};
        if (chart.baseline.usable())
            point.z = z_score(*value, chart.baseline);
        for (const WestgardRuleInfo &info : westgard_rules()) {
            if (rules[run].contains(info.rule))
                point.rules.append(info.rule);
        }
        chart.points.append(std::move(point));
    }
    return chart;
}

std::optional<EnteredBaselineDoubt> entered_baseline_doubt(double mean, double sd,
                                                           const QList<double> &recorded)
{
    if (recorded.size() < 2)
        return std::nullopt;
    EnteredBaselineDoubt doubt;
    doubt.recorded = baseline_of(recorded, BaselineSource::Entered);
    const auto [lowest, highest] = std::minmax_element(recorded.begin(), recorded.end());
    doubt.lowest = *lowest;
    doubt.highest = *highest;
    const double margin = ENTERED_MEAN_MARGIN_SDS * doubt.recorded.sd;
    doubt.mean_far = mean < doubt.lowest - margin || mean > doubt.highest + margin;
    doubt.sd_far = doubt.recorded.sd > 0.0 &&
                   (sd > doubt.recorded.sd * ENTERED_SD_FACTOR || sd < doubt.recorded.sd / ENTERED_SD_FACTOR);
    if (!doubt.mean_far && !doubt.sd_far)
        return std::nullopt;
    return doubt;
}

} // namespace viloris
