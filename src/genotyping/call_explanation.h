#pragma once

// Why each well got its call. The explanation is recorded by the very rule
// evaluation that makes the call (genotype_calling.cpp), so it cannot drift
// from the calls in d_res: the same walk over the wells, the same first
// readings, the same conditions in the same order.

#include "catalogue/run_state.h"
#include "genotyping/genotype_calling.h"
#include "genotyping/reading_text.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <map>
#include <optional>

namespace viloris {

// The rules, in the order they are tried. The identifiers written by
// rule_id() are stable: programs read them from `analyze --json --explain`.
enum class CallRule {
    Heterozygote,      // "heterozygote"
    Allele1Homozygote, // "allele1_homozygote"
    Allele2Homozygote, // "allele2_homozygote"
    NtcNoAmplification // "ntc_no_amplification", the no-template control's own rule
};

// The conditions, each one comparison. Stable identifiers as for the rules.
enum class CallCondition {
    FamRfuFloor,         // "fam_rfu_floor": FAM RFU >= 200
    HexRfuFloor,         // "hex_rfu_floor": HEX RFU >= 200
    RatioAboveMin,       // "ratio_above_min": FAM RFU / HEX RFU > 0.5
    RatioAtMostMax,      // "ratio_at_most_max": FAM RFU / HEX RFU <= 2
    FamCqMin,            // "fam_cq_min": FAM Cq >= 19
    FamCqMax,            // "fam_cq_max": FAM Cq <= 36
    HexCqMin,            // "hex_cq_min": HEX Cq >= 19
    HexCqMax,            // "hex_cq_max": HEX Cq <= 36
    CqDifference,        // "cq_difference": |HEX Cq - FAM Cq| < 4
    FamAboveHex,         // "fam_above_hex": FAM RFU > HEX RFU
    HexBelowFamFraction, // "hex_below_fam_fraction": HEX RFU < FAM RFU / f
    HexAboveFam,         // "hex_above_fam": HEX RFU > FAM RFU
    FamBelowHexFraction, // "fam_below_hex_fraction": FAM RFU < HEX RFU / f
    NtcHexCqFloor,       // "ntc_hex_cq_floor": HEX Cq >= 38
    NtcFamCqFloor        // "ntc_fam_cq_floor": FAM Cq >= 38
};

enum class Relation { AtLeast, Above, Below, AtMost };

// One comparison as it was made: `value` against `limit`.
struct ConditionCheck {
    CallCondition condition = CallCondition::FamRfuFloor;
    Relation relation = Relation::AtLeast;
    double value = 0.0;
    double limit = 0.0;
    bool passed = false;

    friend bool operator==(const ConditionCheck &, const ConditionCheck &) = default;
};

// One rule as tried: the conditions in their order up to and including the
// first that failed (a genotype rule stops there), or all of them when the
// rule held. The no-template control's rule checks both channels always, so
// that every channel that amplified is named.
struct RuleTrial {
    CallRule rule = CallRule::Heterozygote;
    bool held = false;
    // Held inline: a rule has at most nine conditions, and explaining a
    // plate should not cost an allocation per rule.
    QVarLengthArray<ConditionCheck, 9> checks;

    // The first failed condition; absent when the rule held.
    std::optional<ConditionCheck> first_failed() const;

    friend bool operator==(const RuleTrial &, const RuleTrial &) = default;
};

struct CallExplanation {
    QString well;
    QString target;    // canonical key
    QString sample;    // of the first FAM reading, as the call was filed
    WellSignal signal; // the first readings, as used
    bool ntc = false;
    int rfu_fraction = 0; // f of the target; 0 for the no-template control
    // FAM RFU / HEX RFU, present only when the heterozygote rule formed it
    // (both RFU at least 200).
    std::optional<double> ratio;
    double cq_difference = 0.0; // |HEX Cq - FAM Cq|
    GenotypeCall call = GenotypeCall::NoCall;
    // The rule that gave the call; absent when none held (the call is "Н/О"
    // for a sample, "О/Г" for the no-template control).
    std::optional<CallRule> deciding_rule;
    // Every rule tried, in order; the one that held is the last.
    QVarLengthArray<RuleTrial, 3> trials;

    friend bool operator==(const CallExplanation &, const CallExplanation &) = default;
};

// Well id -> explanation, in the walk order of the calls.
using CallExplanations = std::map<QString, CallExplanation, CodePointLess>;

// The explanation of one well's call; the same rules as call_genotype and
// call_ntc, recorded.
CallExplanation explain_genotype(const QString &target, const WellSignal &signal);
CallExplanation explain_ntc(const WellSignal &signal);

// Explanations of every well that compute_result called, from the run's
// stores; empty when the load stopped before genotyping (d_res is empty).
CallExplanations explain_calls(const RunState &state);

// True when the load reached genotyping, so there are calls to show.
bool run_was_genotyped(const RunState &state);

// A well whose readings lie inside a genotype rule's RFU region but which
// failed a Cq condition of it: "right place, wrong Cq".
bool failed_only_on_cq(const CallExplanation &explanation);

// Stable identifiers for programs.
QString rule_id(CallRule rule);
QString condition_id(CallCondition condition);
QString relation_symbol(Relation relation); // ">=", ">", "<", "<="

// Short Russian texts, one line per rule tried and a last line with the
// outcome, for example
// "гомозигота по аллелю 1 — нет: RFU HEX 150 не меньше RFU FAM / 5 = 120".
// Exact (the default) is what `analyze --json --explain` prints: every
// value and limit as format_number writes it, a missing Cq as 255. Rounded
// is for people: values and limits as compared_texts rounds them, and a
// missing Cq said as such ("Cq FAM нет — больше 36").
QStringList explanation_lines(const CallExplanation &explanation, NumberStyle style = NumberStyle::Exact);

// One line of what was read and called, for example
// "A01, PKO-1: RFU FAM 2481.6, RFU HEX 118.2, Cq FAM 24.53, Cq HEX 255 → *1/*1(GG)";
// rounded, the readings as reading_text writes them ("Cq HEX нет").
QString explanation_summary(const CallExplanation &explanation, NumberStyle style = NumberStyle::Exact);

// The wells of one sample for one target, each as its summary followed by
// its explanation lines indented, in walk order; empty when there are none.
// A text for people (the control table's and the results' tooltips), so
// rounded unless asked otherwise.
QString sample_target_explanation_text(const CallExplanations &explanations, const QString &sample,
                                       const QString &target, NumberStyle style = NumberStyle::Rounded);

} // namespace viloris
