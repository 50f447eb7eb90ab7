// Metrics of control wells, the series of one metric, and the chart model
// (its CSV: tests/export/trend_csv_test.cpp).
#include "catalogue/run_state.h"
#include "trends/trend_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

struct MetricCase {
    const char *name;
    ControlReadings readings;
    ControlMetric metric;
    std::optional<double> value;
};

class MetricValue : public testing::TestWithParam<MetricCase> {};

TEST_P(MetricValue, IsReadOffTheWellOrAbsent)
{
    EXPECT_EQ(metric_value(GetParam().metric, GetParam().readings), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Metrics, MetricValue,
    testing::Values(
        MetricCase{"fam_rfu", {2500, 100, 24.5, NO_CQ}, ControlMetric::FamRfu, 2500.0},
        MetricCase{"negative_hex_rfu_is_a_value", {2500, -15, 24.5, NO_CQ}, ControlMetric::HexRfu, -15.0},
        MetricCase{"fam_cq", {2500, 100, 24.5, NO_CQ}, ControlMetric::FamCq, 24.5},
        MetricCase{"no_hex_cq", {2500, 100, 24.5, NO_CQ}, ControlMetric::HexCq, std::nullopt},
        MetricCase{"ntc_cq_of_38_is_a_value", {30, 20, 38.0, NO_CQ}, ControlMetric::FamCq, 38.0},
        MetricCase{"ratio", {1500, 1200, 25, 25}, ControlMetric::Ratio, 1.25},
        MetricCase{"no_ratio_over_zero_hex", {900, 0, 24, NO_CQ}, ControlMetric::Ratio, std::nullopt},
        MetricCase{"no_ratio_over_negative_hex", {900, -3, 24, NO_CQ}, ControlMetric::Ratio, std::nullopt}),
    [](const testing::TestParamInfo<MetricCase> &param_info) { return std::string(param_info.param.name); });

ControlRun control_run(qint64 id, const QString &day, std::array<QList<ControlReadings>, CONTROL_COUNT> wells,
                       bool accepted = true)
{
    return ControlRun{id, day + u"T10:00:00.000Z"_s, u"run-%1.txt"_s.arg(id), accepted, std::move(wells)};
}

TEST(TrendRuns, ReplicatesAreOneMeasurementAndRunsWithoutValuesDrop)
{
    const QList<ControlRun> runs = {
        // Two PKO-1 wells: their mean; one without a Cq counts for nothing.
        control_run(1, u"2026-09-01"_s,
                    {QList<ControlReadings>{{0, 0, 24.0, NO_CQ}, {0, 0, 25.0, NO_CQ}, {0, 0, NO_CQ, NO_CQ}},
                     {},
                     {},
                     {}}),
        // Only the NTC, which has no Cq: no value of the metric at all.
        control_run(2, u"2026-09-02"_s, {QList<ControlReadings>{}, {}, {}, {{30, 20, NO_CQ, NO_CQ}}}),
        control_run(3, u"2026-09-03"_s,
                    {QList<ControlReadings>{{0, 0, 26.0, NO_CQ}}, {}, {{0, 0, 25.0, 25.5}}, {}}),
    };
    const QList<TrendRun> series = trend_runs(runs, ControlMetric::FamCq);
    ASSERT_EQ(series.size(), 2);
    EXPECT_EQ(series[0].run_id, 1);
    EXPECT_EQ(series[0].values[0], 24.5);
    EXPECT_FALSE(series[0].values[2].has_value());
    EXPECT_EQ(series[1].run_id, 3);
    EXPECT_EQ(series[1].values[2], 25.0);
    EXPECT_EQ(trend_runs(runs, ControlMetric::FamRfu).size(), 3);
}

TEST(TrendChart, PointsCarryTheRulesTheyTakePartInAndTheRangeKeepsJudgement)
{
    // PKO-1 two runs beyond +2 SD (2-2s), and PKO-2 beyond -2 SD in the
    // second (R-4s across the run).
    QList<TrendRun> runs;
    for (const auto &[day, pko1, pko2] :
         {std::tuple{u"2026-09-01"_s, 125.0, 100.0}, std::tuple{u"2026-09-02"_s, 122.0, 70.0},
          std::tuple{u"2026-09-03"_s, 101.0, 99.0}}) {
        TrendRun run;
        run.run_id = runs.size() + 1;
        run.recorded_at = day + u"T10:00:00.000Z"_s;
        run.export_name = u"run, %1.txt"_s.arg(run.run_id);
        run.accepted = run.run_id != 2;
        run.values[0] = pko1;
        run.values[1] = pko2;
        runs.append(run);
    }
    const Baseline baseline = entered_baseline(100.0, 10.0);
    const std::array<Baseline, CONTROL_COUNT> baselines = {baseline, baseline, baseline, baseline};

    const TrendChartModel chart = trend_chart_model(u"F2G97A"_s, 0, ControlMetric::FamRfu, runs, baselines);
    ASSERT_EQ(chart.points.size(), 3);
    EXPECT_EQ(chart.control, u"PKO-1"_s);
    EXPECT_EQ(chart.points[0].rules, QList<WestgardRule>({WestgardRule::R1_2s, WestgardRule::R2_2s}));
    EXPECT_EQ(chart.points[1].rules,
              QList<WestgardRule>({WestgardRule::R1_2s, WestgardRule::R2_2s, WestgardRule::R4s}));
    EXPECT_TRUE(chart.points[1].rejects());
    EXPECT_TRUE(chart.points[2].rules.isEmpty());
    EXPECT_FALSE(chart.points[2].rejects());
    EXPECT_DOUBLE_EQ(*chart.points[0].z, 2.5);

    // The second day alone: its point still carries the 2-2s that the day
    // before completes.
    const QDate second(2026, 9, 2);
    const TrendChartModel day =
        trend_chart_model(u"F2G97A"_s, 0, ControlMetric::FamRfu, runs, baselines, second, second);
    ASSERT_EQ(day.points.size(), 1);
    EXPECT_EQ(day.points[0].rules, chart.points[1].rules);

    // Without a usable baseline: values only.
    const std::array<Baseline, CONTROL_COUNT> unusable = {baseline_of({100.0}, BaselineSource::FirstRuns),
                                                          baseline, baseline, baseline};
    const TrendChartModel bare = trend_chart_model(u"F2G97A"_s, 0, ControlMetric::FamRfu, runs, unusable);
    for (const TrendPoint &point : bare.points) {
        EXPECT_FALSE(point.z.has_value());
        EXPECT_TRUE(point.rules.isEmpty());
    }
}

} // namespace

namespace {

struct DoubtCase {
    const char *name;
    QList<double> recorded;
    double mean;
    double sd;
    // Absent: nothing is asked.
    std::optional<std::pair<bool, bool>> far; // mean, SD
};

class EnteredBaselineDoubtTest : public testing::TestWithParam<DoubtCase> {};

TEST_P(EnteredBaselineDoubtTest, AsksOnlyAboutFiguresFarFromTheRecordedValues)
{
    const DoubtCase &c = GetParam();
    const std::optional<EnteredBaselineDoubt> doubt = entered_baseline_doubt(c.mean, c.sd, c.recorded);
    ASSERT_EQ(doubt.has_value(), c.far.has_value());
    if (!doubt)
        return;
    EXPECT_EQ(doubt->mean_far, c.far->first);
    EXPECT_EQ(doubt->sd_far, c.far->second);
    EXPECT_EQ(doubt->recorded.values, c.recorded.size());
    EXPECT_EQ(doubt->lowest, *std::min_element(c.recorded.begin(), c.recorded.end()));
    EXPECT_EQ(doubt->highest, *std::max_element(c.recorded.begin(), c.recorded.end()));
}

// 10, 12 and 14: mean 12, SD 2; the mean may lie from 10 − 6 to 14 + 6, the
// SD from 2/3 to 6.
const QList<double> kRecorded = {10.0, 12.0, 14.0};

INSTANTIATE_TEST_SUITE_P(
    Baselines, EnteredBaselineDoubtTest,
    testing::Values(DoubtCase{"as_recorded", kRecorded, 12.0, 2.0, std::nullopt},
                    DoubtCase{"mean_at_the_upper_bound", kRecorded, 20.0, 2.0, std::nullopt},
                    DoubtCase{"mean_above", kRecorded, 20.5, 2.0, std::pair{true, false}},
                    DoubtCase{"mean_below", kRecorded, 3.9, 2.0, std::pair{true, false}},
                    // A digit too many.
                    DoubtCase{"mean_ten_times", kRecorded, 120.0, 2.0, std::pair{true, false}},
                    DoubtCase{"sd_at_three_times", kRecorded, 12.0, 6.0, std::nullopt},
                    DoubtCase{"sd_above_three_times", kRecorded, 12.0, 6.1, std::pair{false, true}},
                    DoubtCase{"sd_below_a_third", kRecorded, 12.0, 0.6, std::pair{false, true}},
                    DoubtCase{"sd_just_above_a_third", kRecorded, 12.0, 0.7, std::nullopt},
                    DoubtCase{"both", kRecorded, 200.0, 50.0, std::pair{true, true}},
                    // Nothing to judge by.
                    DoubtCase{"one_value_recorded", {12.0}, 1000.0, 1.0, std::nullopt},
                    DoubtCase{"none_recorded", {}, 1000.0, 1.0, std::nullopt},
                    // No spread recorded: the mean against the value alone, the SD unjudged.
                    DoubtCase{"no_spread_same_mean", {5.0, 5.0, 5.0}, 5.0, 100.0, std::nullopt},
                    DoubtCase{"no_spread_other_mean", {5.0, 5.0, 5.0}, 5.1, 0.1, std::pair{true, false}}),
    [](const testing::TestParamInfo<DoubtCase> &param_info) { return std::string(param_info.param.name); });

} // namespace

namespace {

// The chart's days are the workstation's local days, on which it draws its
// points: in Moscow (UTC+3, the POSIX zone "MSK-3") a run at 22:30 UTC is on
// the next day.
TEST(TrendChartDays, KeepThePointsOfTheLocalDays)
{
    const bool had_zone = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone_before = qgetenv("TZ");
    qputenv("TZ", "MSK-3");
    tzset();
    QList<TrendRun> runs;
    for (const QString &at : {u"2026-12-14T12:00:00.000Z"_s, u"2026-12-14T22:30:00.000Z"_s,
                              u"2026-12-15T20:59:00.000Z"_s, u"2026-12-15T21:00:00.000Z"_s}) {
        TrendRun run;
        run.run_id = runs.size() + 1;
        run.recorded_at = at;
        run.accepted = true;
        run.values[0] = 100.0;
        runs.append(run);
    }
    const Baseline baseline = entered_baseline(100.0, 10.0);
    const std::array<Baseline, CONTROL_COUNT> baselines = {baseline, baseline, baseline, baseline};
    const QDate day(2026, 12, 15);
    const TrendChartModel chart =
        trend_chart_model(u"F2G97A"_s, 0, ControlMetric::FamRfu, runs, baselines, day, day);
    QList<qint64> ids;
    for (const TrendPoint &point : chart.points)
        ids.append(point.run_id);
    EXPECT_EQ(ids, (QList<qint64>{2, 3}));
    if (had_zone)
        qputenv("TZ", zone_before);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace
