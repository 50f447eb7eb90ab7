// Westgard's rules as a table of cases from their definitions, boundaries
// included, over controls whose baseline is mean 100 and SD 10, so that a
// value is written as its distance from the mean in SD.
#include "trends/westgard_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

constexpr double kMean = 100.0;
constexpr double kSd = 10.0;

// One run's values of PKO-1, PKO-2, PKO-3 and NTC in SD from the mean;
// NAN where the control has no value.
using RunSds = std::array<double, CONTROL_COUNT>;

struct RuleCase {
    const char *name;
    QList<RunSds> runs;
    // Every break as "rule@run:control" (control '*' across the controls
    // of a run), in any order.
    std::set<std::string> breaks;
};

QList<TrendRun> series_of(const QList<RunSds> &runs)
{
    QList<TrendRun> series;
    for (const RunSds &sds : runs) {
        TrendRun run;
        run.run_id = series.size() + 1;
        for (size_t control = 0; control < sds.size(); ++control) {
            if (!std::isnan(sds[control]))
                run.values[control] = kMean + sds[control] * kSd;
        }
        series.append(run);
    }
    return series;
}

std::set<std::string> break_names(const QList<RuleBreak> &breaks)
{
    std::set<std::string> names;
    for (const RuleBreak &found : breaks) {
        names.insert(rule_info(found.rule).name.toStdString() + '@' + std::to_string(found.run) + ':' +
                     (found.control < 0 ? std::string("*") : std::to_string(found.control)));
    }
    return names;
}

const std::array<Baseline, CONTROL_COUNT> kBaselines = {
    entered_baseline(kMean, kSd), entered_baseline(kMean, kSd), entered_baseline(kMean, kSd),
    entered_baseline(kMean, kSd)};

const double N = NAN;

class WestgardCase : public testing::TestWithParam<RuleCase> {};

TEST_P(WestgardCase, BreaksExactlyTheRulesItsDefinitionNames)
{
    EXPECT_EQ(break_names(westgard_breaks(series_of(GetParam().runs), kBaselines)), GetParam().breaks);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WestgardCase,
    testing::Values(
        // 1-2s and 1-3s: "exceeds" is strict.
        RuleCase{"exactly_2sd_is_within", {{2.0, N, N, N}}, {}},
        RuleCase{"beyond_2sd_warns", {{2.01, N, N, N}}, {"1-2s@0:0"}},
        RuleCase{"exactly_3sd_only_warns", {{3.0, N, N, N}}, {"1-2s@0:0"}},
        RuleCase{"below_minus_3sd_rejects", {{-3.01, N, N, N}}, {"1-2s@0:0", "1-3s@0:0"}},
        // 2-2s across runs: one control, consecutive values, same limit.
        RuleCase{"two_runs_beyond_plus_2sd",
                 {{2.5, N, N, N}, {2.1, N, N, N}},
                 {"1-2s@0:0", "1-2s@1:0", "2-2s@1:0"}},
        RuleCase{"two_runs_on_opposite_limits", {{2.5, N, N, N}, {-2.5, N, N, N}}, {"1-2s@0:0", "1-2s@1:0"}},
        RuleCase{"second_exactly_at_2sd", {{2.5, N, N, N}, {2.0, N, N, N}}, {"1-2s@0:0"}},
        RuleCase{"a_run_without_the_control_between",
                 {{-2.5, N, N, N}, {N, 0.5, N, N}, {-2.2, N, N, N}},
                 {"1-2s@0:0", "1-2s@2:0", "2-2s@2:0"}},
        RuleCase{"another_value_between",
                 {{2.5, N, N, N}, {0.5, N, N, N}, {2.5, N, N, N}},
                 {"1-2s@0:0", "1-2s@2:0"}},
        // 2-2s within a run: two controls beyond the same limit.
        RuleCase{"two_controls_beyond_minus_2sd", {{-2.5, N, -2.2, N}}, {"1-2s@0:0", "1-2s@0:2", "2-2s@0:*"}},
        // R-4s: one beyond +2 SD, another beyond -2 SD, in one run.
        RuleCase{"range_beyond_4sd", {{2.5, -2.5, N, N}}, {"1-2s@0:0", "1-2s@0:1", "R-4s@0:*"}},
        RuleCase{"range_with_one_exactly_at_2sd", {{2.5, -2.0, N, N}}, {"1-2s@0:0"}},
        RuleCase{"range_of_4sd_not_beyond_both_limits", {{3.5, -1.0, N, N}}, {"1-2s@0:0", "1-3s@0:0"}},
        RuleCase{"range_across_runs_is_no_r4s", {{2.5, N, N, N}, {-2.5, N, N, N}}, {"1-2s@0:0", "1-2s@1:0"}},
        // 4-1s: four consecutive values of one control beyond 1 SD.
        RuleCase{"four_beyond_plus_1sd",
                 {{1.5, N, N, N}, {1.2, N, N, N}, {1.01, N, N, N}, {1.9, N, N, N}},
                 {"4-1s@3:0"}},
        RuleCase{"three_beyond_1sd", {{1.5, N, N, N}, {1.2, N, N, N}, {1.9, N, N, N}}, {}},
        RuleCase{"one_of_four_exactly_at_1sd",
                 {{1.5, N, N, N}, {1.0, N, N, N}, {1.5, N, N, N}, {1.5, N, N, N}},
                 {}},
        RuleCase{"five_beyond_break_at_the_fourth_and_fifth",
                 {{-1.5, N, N, N}, {-1.5, N, N, N}, {-1.5, N, N, N}, {-1.5, N, N, N}, {-1.5, N, N, N}},
                 {"4-1s@3:0", "4-1s@4:0"}},
        RuleCase{"four_controls_in_one_run_are_no_4_1s", {{1.5, 1.5, 1.5, 1.5}}, {}},
        // 10-x: ten consecutive values on one side of the mean.
        RuleCase{"ten_above_the_mean",
                 {{0.2, N, N, N},
                  {0.5, N, N, N},
                  {0.1, N, N, N},
                  {0.9, N, N, N},
                  {0.3, N, N, N},
                  {0.4, N, N, N},
                  {0.2, N, N, N},
                  {0.6, N, N, N},
                  {0.1, N, N, N},
                  {0.3, N, N, N}},
                 {"10-x@9:0"}},
        RuleCase{"nine_above_the_mean",
                 {{0.2, N, N, N},
                  {0.5, N, N, N},
                  {0.1, N, N, N},
                  {0.9, N, N, N},
                  {0.3, N, N, N},
                  {0.4, N, N, N},
                  {0.2, N, N, N},
                  {0.6, N, N, N},
                  {0.1, N, N, N}},
                 {}},
        RuleCase{"one_on_the_mean_breaks_the_streak",
                 {{0.2, N, N, N},
                  {0.5, N, N, N},
                  {0.1, N, N, N},
                  {0.9, N, N, N},
                  {0.0, N, N, N},
                  {0.4, N, N, N},
                  {0.2, N, N, N},
                  {0.6, N, N, N},
                  {0.1, N, N, N},
                  {0.3, N, N, N}},
                 {}}),
    [](const testing::TestParamInfo<RuleCase> &param_info) { return std::string(param_info.param.name); });

TEST(WestgardBaseline, RulesWaitForTwentyValuesAndASpread)
{
    // A value 5 SD out in the 21st run: judged only once the baseline has
    // twenty values and a spread above zero.
    QList<double> values;
    for (int i = 0; i < 20; ++i)
        values.append(i % 2 == 0 ? 110.0 : 90.0);
    const Baseline twenty = baseline_of(values, BaselineSource::FirstRuns);
    EXPECT_DOUBLE_EQ(twenty.mean, 100.0);
    EXPECT_DOUBLE_EQ(twenty.sd, 10.0 * std::sqrt(20.0 / 19.0));
    EXPECT_TRUE(twenty.usable());
    const Baseline nineteen = baseline_of(values.mid(0, 19), BaselineSource::DateRange);
    EXPECT_EQ(nineteen.values, 19);
    EXPECT_FALSE(nineteen.usable());
    const Baseline flat = baseline_of(QList<double>(25, 42.0), BaselineSource::FirstRuns);
    EXPECT_EQ(flat.sd, 0.0);
    EXPECT_FALSE(flat.usable());
    // The same for readings that no binary fraction holds: summed, twenty
    // of them leave rounding error behind, which must not pass for a spread.
    for (const double reading : {24.8, 0.1, 33.7368, 25.9, 1.0862}) {
        const Baseline same = baseline_of(QList<double>(20, reading), BaselineSource::FirstRuns);
        EXPECT_EQ(same.mean, reading);
        EXPECT_EQ(same.sd, 0.0) << reading;
        EXPECT_FALSE(same.usable()) << reading;
    }
    EXPECT_FALSE(baseline_of({}, BaselineSource::FirstRuns).usable());
    EXPECT_FALSE(entered_baseline(100.0, 0.0).usable());
    EXPECT_TRUE(entered_baseline(100.0, 0.5).usable());

    TrendRun outlier;
    outlier.values[0] = 160.0;
    for (const auto &[baseline, breaks] :
         {std::pair{twenty, 2}, std::pair{nineteen, 0}, std::pair{flat, 0}}) {
        const std::array<Baseline, CONTROL_COUNT> baselines = {baseline, baseline, baseline, baseline};
        EXPECT_EQ(westgard_breaks({outlier}, baselines).size(), breaks);
    }
}

TEST(WestgardBaseline, SpreadKeepsItsDigitsAtHighReadings)
{
    // RFU in the tens of thousands with a spread of a few units.
    const Baseline baseline = baseline_of({50000.5, 50001.5, 50000.5, 50001.5}, BaselineSource::Entered);
    EXPECT_DOUBLE_EQ(baseline.mean, 50001.0);
    EXPECT_NEAR(baseline.sd, std::sqrt(1.0 / 3.0), 1e-9);
}

TEST(WestgardRuleTable, EveryRuleHasANameAndARussianDescription)
{
    QStringList names;
    for (const WestgardRuleInfo &info : westgard_rules()) {
        names.append(info.name);
        EXPECT_EQ(rule_for_name(info.name), info.rule);
        EXPECT_FALSE(info.description.isEmpty());
        EXPECT_EQ(info.rejects, info.rule != WestgardRule::R1_2s) << info.name.toStdString();
    }
    EXPECT_EQ(names, (QStringList{u"1-2s"_s, u"1-3s"_s, u"2-2s"_s, u"R-4s"_s, u"4-1s"_s, u"10-x"_s}));
    EXPECT_FALSE(rule_for_name(u"2of3-2s"_s).has_value());
}

} // namespace
