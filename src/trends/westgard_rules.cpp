#include "trends/westgard_rules.h"

#include <QtGlobal>

#include <cmath>

namespace viloris {

const QList<WestgardRuleInfo> &westgard_rules()
{
    static const QList<WestgardRuleInfo> rules = {
        {WestgardRule::R1_2s, u"1-2s"_s,
         u"Предупреждение: одно значение контроля выходит за пределы среднего ± 2 SD. Серия не "
         u"отклоняется, но остальные правила проверяются особенно внимательно."_s,
         false},
        {WestgardRule::R1_3s, u"1-3s"_s,
         u"Одно значение контроля выходит за пределы среднего ± 3 SD: случайная ошибка или начало "
         u"систематической."_s,
         true},
        {WestgardRule::R2_2s, u"2-2s"_s,
         u"Два значения выходят за один и тот же предел 2 SD (оба выше +2 SD или оба ниже −2 SD): один "
         u"контроль в двух сериях подряд или два контроля в одной серии. Систематическая ошибка."_s,
         true},
        {WestgardRule::R4s, u"R-4s"_s,
         u"В одной серии один контроль выше +2 SD, а другой ниже −2 SD: размах больше 4 SD. Случайная "
         u"ошибка."_s,
         true},
        {WestgardRule::R4_1s, u"4-1s"_s,
         u"Четыре значения одного контроля в сериях подряд выходят за один и тот же предел 1 SD (все "
         u"выше +1 SD или все ниже −1 SD). Систематическая ошибка, смещение."_s,
         true},
        {WestgardRule::R10x, u"10-x"_s,
         u"Десять значений одного контроля в сериях подряд лежат по одну сторону от среднего. "
         u"Систематическая ошибка, медленный дрейф."_s,
         true},
    };
    return rules;
}

const WestgardRuleInfo &rule_info(WestgardRule rule)
{
    for (const WestgardRuleInfo &info : westgard_rules()) {
        if (info.rule == rule)
            return info;
    }
    Q_UNREACHABLE();
}

std::optional<WestgardRule> rule_for_name(QStringView name)
{
    for (const WestgardRuleInfo &info : westgard_rules()) {
        if (info.name == name)
            return info.rule;
    }
    return std::nullopt;
}

QString baseline_source_id(BaselineSource source)
{
    switch (source) {
    case BaselineSource::FirstRuns:
        return u"first-runs"_s;
    case BaselineSource::DateRange:
        return u"date-range"_s;
    case BaselineSource::Entered:
        return u"entered"_s;
    }
    Q_UNREACHABLE();
}

std::optional<BaselineSource> baseline_source_for_id(QStringView id)
{
    for (BaselineSource source :
         {BaselineSource::FirstRuns, BaselineSource::DateRange, BaselineSource::Entered}) {
        if (baseline_source_id(source) == id)
            return source;
    }
    return std::nullopt;
}

Baseline baseline_of(const QList<double> &values, BaselineSource source)
{
    Baseline baseline;
    baseline.source = source;
    baseline.values = static_cast<int>(values.size());
    if (values.isEmpty())
        return baseline;
    // The mean from the deviations from the first value: readings that are
    // all the same (a Cq of 24.8 twenty times, which no binary fraction
    // holds exactly) then have exactly that mean and a spread of exactly
    // zero, where a plain sum would leave rounding error as a spread, and
    // the rules would measure everything in units of it.
    const double first = values.first();
    double shift = 0.0;
    for (double value : values)
        shift += value - first;
    baseline.mean = first + shift / static_cast<double>(values.size());
    if (values.size() < 2)
        return baseline;
    // Two passes: the squares of the deviations, not of the values, so
    // that RFU in the tens of thousands lose no digits of their spread.
    double squares = 0.0;
    for (double value : values)
        squares += (value - baseline.mean) * (value - baseline.mean);
    baseline.sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
    return baseline;
}

Baseline entered_baseline(double mean, double sd)
{
    return Baseline{BaselineSource::Entered, mean, sd, 0};
}

double z_score(double value, const Baseline &baseline)
{
    return (value - baseline.mean) / baseline.sd;
}

namespace {

// Which side of a limit of `k` SD a value lies beyond: +1 above mean + k
// SD, -1 below mean - k SD, 0 within. Compared as deviations against k SD,
// so that a value exactly at the limit, in the numbers as given, is within.
int beyond(double value, const Baseline &baseline, double k)
{
    const double deviation = value - baseline.mean;
    const double limit = k * baseline.sd;
    if (deviation > limit)
        return 1;
    if (deviation < -limit)
        return -1;
    return 0;
}

// The last `count` values of one control up to and including run `last`:
// the runs (indices) where it has a value, newest last; fewer when the
// series is shorter.
QList<int> last_values(const QList<TrendRun> &runs, int control, int last, int count)
{
    QList<int> found;
    for (int run = last; run >= 0 && found.size() < count; --run) {
        if (runs[run].values[static_cast<size_t>(control)])
            found.prepend(run);
    }
    return found;
}

// Whether each of `picked` lies beyond the same `k` SD limit (`k` 0: on
// the same side of the mean).
bool same_side_beyond(const QList<TrendRun> &runs, int control, const QList<int> &picked,
                      const Baseline &baseline, double k)
{
    int side = 0;
    for (int run : picked) {
        const int here = beyond(*runs[run].values[static_cast<size_t>(control)], baseline, k);
        if (here == 0 || (side != 0 && here != side))
            return false;
        side = here;
    }
    return true;
}

// A rule over one control's consecutive values ending at `run`.
void add_streak(QList<RuleBreak> &breaks, WestgardRule rule, const QList<TrendRun> &runs, int run,
                int control, int length, const Baseline &baseline, double k)
{
    const QList<int> picked = last_values(runs, control, run, length);
    if (picked.size() < length || !same_side_beyond(runs, control, picked, baseline, k))
        return;
    RuleBreak found{rule, run, control, {}};
    for (int index : picked)
        found.points.append(RulePoint{index, control});
    breaks.append(found);
}

} // namespace

namespace {

// One run's controls as the rules see them: which have a value and a
// usable baseline, and the side of 2 SD each lies beyond.
struct JudgedRun {
    std::array<bool, CONTROL_COUNT> judged{};
    std::array<int, CONTROL_COUNT> side2{};
};

JudgedRun judge_run(const TrendRun &run, const std::array<Baseline, CONTROL_COUNT> &baselines)
{
    JudgedRun judged;
    for (size_t control = 0; control < CONTROL_COUNT; ++control) {
        const std::optional<double> &value = run.values[control];
        judged.judged[control] = value && baselines[control].usable();
        if (judged.judged[control])
            judged.side2[control] = beyond(*value, baselines[control], 2.0);
    }
    return judged;
}

// 1-2s or 1-3s: each judged control of the run beyond k SD.
void add_single_breaks(QList<RuleBreak> &breaks, WestgardRule rule, double k, const QList<TrendRun> &runs,
                       int run, const JudgedRun &judged, const std::array<Baseline, CONTROL_COUNT> &baselines)
{
    for (int control = 0; control < CONTROL_COUNT; ++control) {
        const auto index = static_cast<size_t>(control);
        if (judged.judged[index] && beyond(*runs[run].values[index], baselines[index], k) != 0)
            breaks.append(RuleBreak{rule, run, control, {RulePoint{run, control}}});
    }
}

// 2-2s within the run: two controls or more beyond the same 2 SD limit.
void add_within_run_22s(QList<RuleBreak> &breaks, int run, const JudgedRun &judged)
{
    for (int side : {1, -1}) {
        RuleBreak within{WestgardRule::R2_2s, run, -1, {}};
        for (int control = 0; control < CONTROL_COUNT; ++control) {
            if (judged.judged[static_cast<size_t>(control)] &&
                judged.side2[static_cast<size_t>(control)] == side)
                within.points.append(RulePoint{run, control});
        }
        if (within.points.size() >= 2)
            breaks.append(within);
    }
}

// R-4s: within the run, one control beyond +2 SD and another beyond -2 SD;
// every control beyond either limit takes part.
void add_range_break(QList<RuleBreak> &breaks, int run, const JudgedRun &judged)
{
    RuleBreak range{WestgardRule::R4s, run, -1, {}};
    bool high = false;
    bool low = false;
    for (int control = 0; control < CONTROL_COUNT; ++control) {
        const auto index = static_cast<size_t>(control);
        const int side = judged.judged[index] ? judged.side2[index] : 0;
        if (side == 0)
            continue;
        (side > 0 ? high : low) = true;
        range.points.append(RulePoint{run, control});
    }
    if (high && low)
        breaks.append(range);
}

// A rule over each judged control's own consecutive values ending at `run`.
void add_streak_breaks(QList<RuleBreak> &breaks, WestgardRule rule, int length, double k,
                       const QList<TrendRun> &runs, int run, const JudgedRun &judged,
                       const std::array<Baseline, CONTROL_COUNT> &baselines)
{
    for (int control = 0; control < CONTROL_COUNT; ++control) {
        if (judged.judged[static_cast<size_t>(control)])
            add_streak(breaks, rule, runs, run, control, length, baselines[static_cast<size_t>(control)], k);
    }
}

} // namespace

QList<RuleBreak> westgard_breaks(const QList<TrendRun> &runs,
                                 const std::array<Baseline, CONTROL_COUNT> &baselines)
{
    QList<RuleBreak> breaks;
    for (int run = 0; run < runs.size(); ++run) {
        const JudgedRun judged = judge_run(runs[run], baselines);
        add_single_breaks(breaks, WestgardRule::R1_2s, 2.0, runs, run, judged, baselines);
        add_single_breaks(breaks, WestgardRule::R1_3s, 3.0, runs, run, judged, baselines);
        // 2-2s: one control in this run and its previous value, then two
        // controls of this run.
        add_streak_breaks(breaks, WestgardRule::R2_2s, 2, 2.0, runs, run, judged, baselines);
        add_within_run_22s(breaks, run, judged);
        add_range_break(breaks, run, judged);
        add_streak_breaks(breaks, WestgardRule::R4_1s, 4, 1.0, runs, run, judged, baselines);
        add_streak_breaks(breaks, WestgardRule::R10x, 10, 0.0, runs, run, judged, baselines);
    }
    return breaks;
}

} // namespace viloris
