#include "genotyping/call_explanation.h"

#include "catalogue/genotype_vocabulary.h"

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

struct ConditionWords {
    QString id;
    // What is compared, as a person reads it.
    QString quantity;
    // How the value and the limit are rounded for people.
    ReadingKind kind;
    // The limit, when it is another reading rather than a fixed number.
    enum class Limit { Number, OtherRfu, FractionOfOtherRfu } limit;
    QString other; // the other reading's name for OtherRfu and FractionOfOtherRfu
};

const ConditionWords &words_of(CallCondition condition)
{
    using L = ConditionWords::Limit;
    using K = ReadingKind;
    static const ConditionWords table[] = {
        {u"fam_rfu_floor"_s, u"RFU FAM"_s, K::Rfu, L::Number, {}},
        {u"hex_rfu_floor"_s, u"RFU HEX"_s, K::Rfu, L::Number, {}},
        {u"ratio_above_min"_s, u"RFU FAM / RFU HEX"_s, K::Ratio, L::Number, {}},
        {u"ratio_at_most_max"_s, u"RFU FAM / RFU HEX"_s, K::Ratio, L::Number, {}},
        {u"fam_cq_min"_s, u"Cq FAM"_s, K::Cq, L::Number, {}},
        {u"fam_cq_max"_s, u"Cq FAM"_s, K::Cq, L::Number, {}},
        {u"hex_cq_min"_s, u"Cq HEX"_s, K::Cq, L::Number, {}},
        {u"hex_cq_max"_s, u"Cq HEX"_s, K::Cq, L::Number, {}},
        {u"cq_difference"_s, u"|ΔCq|"_s, K::Cq, L::Number, {}},
        {u"fam_above_hex"_s, u"RFU FAM"_s, K::Rfu, L::OtherRfu, u"RFU HEX"_s},
        {u"hex_below_fam_fraction"_s, u"RFU HEX"_s, K::Rfu, L::FractionOfOtherRfu, u"RFU FAM"_s},
        {u"hex_above_fam"_s, u"RFU HEX"_s, K::Rfu, L::OtherRfu, u"RFU FAM"_s},
        {u"fam_below_hex_fraction"_s, u"RFU FAM"_s, K::Rfu, L::FractionOfOtherRfu, u"RFU HEX"_s},
        {u"ntc_hex_cq_floor"_s, u"Cq HEX"_s, K::Cq, L::Number, {}},
        {u"ntc_fam_cq_floor"_s, u"Cq FAM"_s, K::Cq, L::Number, {}},
    };
    static_assert(std::size(table) == static_cast<std::size_t>(CallCondition::NtcFamCqFloor) + 1);
    return table[static_cast<std::size_t>(condition)];
}

struct RuleWords {
    QString id;
    QString name;
};

const RuleWords &words_of(CallRule rule)
{
    static const RuleWords table[] = {
        {u"heterozygote"_s, u"гетерозигота"_s},
        {u"allele1_homozygote"_s, u"гомозигота по аллелю 1"_s},
        {u"allele2_homozygote"_s, u"гомозигота по аллелю 2"_s},
        {u"ntc_no_amplification"_s, u"NTC без амплификации"_s},
    };
    static_assert(std::size(table) == static_cast<std::size_t>(CallRule::NtcNoAmplification) + 1);
    return table[static_cast<std::size_t>(rule)];
}

// The relation as it held, and as it failed.
QString relation_words(Relation relation, bool passed)
{
    switch (relation) {
    case Relation::AtLeast:
        return passed ? u"не меньше"_s : u"меньше"_s;
    case Relation::Above:
        return passed ? u"больше"_s : u"не больше"_s;
    case Relation::Below:
        return passed ? u"меньше"_s : u"не меньше"_s;
    case Relation::AtMost:
        return passed ? u"не больше"_s : u"больше"_s;
    }
    return {};
}

QString limit_words(const ConditionCheck &check, const QString &limit, const CallExplanation &explanation)
{
    const ConditionWords &words = words_of(check.condition);
    switch (words.limit) {
    case ConditionWords::Limit::Number:
        return limit;
    case ConditionWords::Limit::OtherRfu:
        return words.other + u' ' + limit;
    case ConditionWords::Limit::FractionOfOtherRfu:
        return u"%1 / %2 = %3"_s.arg(words.other, QString::number(explanation.rfu_fraction), limit);
    }
    return {};
}

// A condition on a channel's own Cq, which may be one the instrument did not
// determine; |ΔCq| is formed only after both Cq passed their limits.
bool reads_a_cq(CallCondition condition)
{
    return words_of(condition).kind == ReadingKind::Cq && condition != CallCondition::CqDifference;
}

QString check_words(const ConditionCheck &check, const CallExplanation &explanation, NumberStyle style)
{
    const ConditionWords &words = words_of(check.condition);
    const ComparedTexts texts = compared_texts(check.value, check.limit, words.kind, style);
    const QString relation = relation_words(check.relation, check.passed);
    const QString limit = limit_words(check, texts.limit, explanation);
    // "нет не меньше 38" reads as nonsense: the missing Cq is said, then how
    // it compared (it counts as NO_CQ, above every limit).
    if (style == NumberStyle::Rounded && reads_a_cq(check.condition) && check.value == NO_CQ)
        return u"%1 %2 — %3 %4"_s.arg(words.quantity, NO_CQ_TEXT, relation, limit);
    return u"%1 %2 %3 %4"_s.arg(words.quantity, texts.value, relation, limit);
}

QString trial_line(const RuleTrial &trial, const CallExplanation &explanation, NumberStyle style)
{
    QStringList shown;
    for (const ConditionCheck &check : trial.checks) {
        // A rule that held is shown whole; one that failed by what failed.
        if (trial.held || !check.passed)
            shown.append(check_words(check, explanation, style));
    }
    if (trial.rule == CallRule::NtcNoAmplification)
        return (trial.held ? u"NTC — нет амплификации: "_s : u"NTC — амплификация: "_s) + shown.join(u", "_s);
    return u"%1 — %2: %3"_s.arg(words_of(trial.rule).name, trial.held ? u"да"_s : u"нет"_s,
                                shown.join(u", "_s));
}

QString outcome_line(const CallExplanation &explanation)
{
    const QString call = call_text(explanation.call, explanation.target);
    if (explanation.ntc) {
        return explanation.deciding_rule ? u"итог: %1 — ожидаемый результат NTC"_s.arg(call)
                                         : u"итог: %1 — в NTC есть амплификация"_s.arg(call);
    }
    if (!explanation.deciding_rule)
        return u"итог: %1 — ни одно правило не выполнено"_s.arg(call);
    return u"итог: %1 — %2"_s.arg(call, words_of(*explanation.deciding_rule).name);
}

bool is_cq_condition(CallCondition condition)
{
    switch (condition) {
    case CallCondition::FamCqMin:
    case CallCondition::FamCqMax:
    case CallCondition::HexCqMin:
    case CallCondition::HexCqMax:
    case CallCondition::CqDifference:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<ConditionCheck> RuleTrial::first_failed() const
{
    for (const ConditionCheck &check : checks) {
        if (!check.passed)
            return check;
    }
    return std::nullopt;
}

bool failed_only_on_cq(const CallExplanation &explanation)
{
    if (explanation.ntc || explanation.deciding_rule)
        return false;
    // The RFU and ratio conditions of each rule come before its Cq
    // conditions, so a rule that stopped on a Cq condition had its readings
    // inside its region.
    for (const RuleTrial &trial : explanation.trials) {
        const std::optional<ConditionCheck> failed = trial.first_failed();
        if (failed && is_cq_condition(failed->condition))
            return true;
    }
    return false;
}

QString rule_id(CallRule rule)
{
    return words_of(rule).id;
}

QString condition_id(CallCondition condition)
{
    return words_of(condition).id;
}

QString relation_symbol(Relation relation)
{
    switch (relation) {
    case Relation::AtLeast:
        return u">="_s;
    case Relation::Above:
        return u">"_s;
    case Relation::Below:
        return u"<"_s;
    case Relation::AtMost:
        return u"<="_s;
    }
    return {};
}

QStringList explanation_lines(const CallExplanation &explanation, NumberStyle style)
{
    QStringList lines;
    for (const RuleTrial &trial : explanation.trials)
        lines.append(trial_line(trial, explanation, style));
    lines.append(outcome_line(explanation));
    return lines;
}

QString explanation_summary(const CallExplanation &explanation, NumberStyle style)
{
    const WellSignal &signal = explanation.signal;
    return u"%1, %2: RFU FAM %3, RFU HEX %4, Cq FAM %5, Cq HEX %6 → %7"_s.arg(
        explanation.well, explanation.sample, reading_text(signal.fam_rfu, ReadingKind::Rfu, style),
        reading_text(signal.hex_rfu, ReadingKind::Rfu, style),
        reading_text(signal.fam_cq, ReadingKind::Cq, style),
        reading_text(signal.hex_cq, ReadingKind::Cq, style), call_text(explanation.call, explanation.target));
}

QString sample_target_explanation_text(const CallExplanations &explanations, const QString &sample,
                                       const QString &target, NumberStyle style)
{
    QStringList blocks;
    for (const auto &[well, explanation] : explanations) {
        if (explanation.sample != sample || explanation.target != target)
            continue;
        QString block = explanation_summary(explanation, style);
        for (const QString &line : explanation_lines(explanation, style))
            block += u"\n    "_s + line;
        blocks.append(block);
    }
    return blocks.join(u"\n\n"_s);
}

} // namespace viloris
