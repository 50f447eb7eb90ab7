#pragma once

// Levey–Jennings control and Westgard's multirules over the controls of
// one target and one metric, run after run. Each control is measured
// against its own baseline (mean and standard deviation), so that the
// rules that look across controls compare deviations in standard
// deviations, as Westgard's do across control materials.
//
// The rules as Westgard defines them (Westgard, Barry, Hunt, Groth, "A
// multi-rule Shewhart chart for quality control in clinical chemistry",
// Clin Chem 1981; westgard.com "Westgard Rules"). "Exceeds" is strict: a
// value exactly at 2 SD does not exceed the 2 SD limit.
//   1-2s  warning: one value beyond mean ± 2 SD;
//   1-3s  one value beyond mean ± 3 SD;
//   2-2s  two values beyond the same 2 SD limit: one control in two
//         consecutive runs, or two controls in one run;
//   R-4s  in one run, one control beyond +2 SD and another beyond −2 SD;
//   4-1s  one control in four consecutive runs beyond the same 1 SD limit;
//   10-x  one control in ten consecutive runs on the same side of the mean
//         (a value exactly on the mean is on neither side).
// Consecutive means consecutive among the runs in which the control has a
// value of the metric.
//
// Nothing here changes a call or a verdict: the findings are advice to the
// laboratory, beside the run's own control checks.

#include "trends/control_metrics.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

enum class WestgardRule { R1_2s, R1_3s, R2_2s, R4s, R4_1s, R10x };

struct WestgardRuleInfo {
    WestgardRule rule;
    QString name;        // "1-2s", as Westgard writes it with an ASCII hyphen
    QString description; // Russian
    bool rejects = true; // false for the warning rule only
};

// Every rule in the order of the table people read: 1-2s, 1-3s, 2-2s,
// R-4s, 4-1s, 10-x.
const QList<WestgardRuleInfo> &westgard_rules();
const WestgardRuleInfo &rule_info(WestgardRule rule);
std::optional<WestgardRule> rule_for_name(QStringView name);

// A baseline needs this many values before the rules use it, as is usual
// for a new control lot: fewer say too little of the spread.
inline constexpr int BASELINE_RUNS = 20;

// Where a control's centre and spread come from.
enum class BaselineSource {
    FirstRuns, // the first BASELINE_RUNS accepted runs
    DateRange, // the accepted runs recorded in a range of days
    Entered    // a mean and a standard deviation the laboratory gives
};
QString baseline_source_id(BaselineSource source); // "first-runs", "date-range", "entered"
std::optional<BaselineSource> baseline_source_for_id(QStringView id);

// What the laboratory chose for one target, control and metric.
struct BaselineChoice {
    BaselineSource source = BaselineSource::FirstRuns;
    std::optional<QDate> from; // DateRange: both days included
    std::optional<QDate> to;
    double mean = 0.0; // Entered
    double sd = 0.0;

    friend bool operator==(const BaselineChoice &, const BaselineChoice &) = default;
};

struct Baseline {
    BaselineSource source = BaselineSource::FirstRuns;
    double mean = 0.0;
    double sd = 0.0;
    int values = 0; // how many runs it was computed from; 0 for Entered
    // DateRange: the days it was taken from, both included.
    std::optional<QDate> from;
    std::optional<QDate> to;

    // The rules are applied only with a spread above zero (with none, every
    // value off the mean would be infinitely far), and, for a baseline
    // taken from runs, one of at least BASELINE_RUNS values.
    bool usable() const { return sd > 0.0 && (source == BaselineSource::Entered || values >= BASELINE_RUNS); }
};

// The mean and the sample standard deviation (n − 1) of `values`; one
// value has a spread of zero.
Baseline baseline_of(const QList<double> &values, BaselineSource source);
Baseline entered_baseline(double mean, double sd);

// One run of a control series: which, when, and each control's value of
// the metric in it (absent where the control was not tested or gave no
// value).
struct TrendRun {
    qint64 run_id = 0;   // 0: the run being analysed, not in the archive
    QString recorded_at; // ISO-8601 UTC
    QString export_name;
    bool accepted = false; // the target passed the run's control checks
    std::array<std::optional<double>, CONTROL_COUNT> values;
};

// One value that takes part in a broken rule.
struct RulePoint {
    int run = 0;     // index into the series' runs
    int control = 0; // index into trend_controls()

    friend bool operator==(const RulePoint &, const RulePoint &) = default;
};

// A rule broken at a run: by the values of `points`, the last of which is
// in run `run`. `control` is the control whose own series broke it, or -1
// for the rules that look across the controls of one run (2-2s within the
// run, R-4s).
struct RuleBreak {
    WestgardRule rule = WestgardRule::R1_3s;
    int run = 0;
    int control = -1;
    QList<RulePoint> points;

    friend bool operator==(const RuleBreak &, const RuleBreak &) = default;
};

// The distance of a value from its baseline's mean in standard deviations.
double z_score(double value, const Baseline &baseline);

// Every rule broken at each run of `runs` (in time order), judged against
// `baselines`, one per control. A control whose baseline is not usable
// takes part in no rule. A rule that holds over a longer stretch breaks
// at each run that completes it: four runs beyond +1 SD followed by a
// fifth break 4-1s at the fourth and at the fifth. Within one run, 1-3s is
// listed with 1-2s (a value beyond 3 SD is also beyond 2 SD); breaks come
// in run order, and within a run in the order of westgard_rules(), then of
// the controls.
QList<RuleBreak> westgard_breaks(const QList<TrendRun> &runs,
                                 const std::array<Baseline, CONTROL_COUNT> &baselines);

} // namespace viloris
