#include "genotyping/genotype_calling.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "genotyping/call_explanation.h"

#include <cmath>

namespace viloris {

namespace {

bool holds(Relation relation, double value, double limit)
{
    switch (relation) {
    case Relation::AtLeast:
        return value >= limit;
    case Relation::Above:
        return value > limit;
    case Relation::Below:
        return value < limit;
    case Relation::AtMost:
        return value <= limit;
    }
    return false;
}

// The rules are written once, below, against a recorder. Calling uses the
// recorder that only compares, which the compiler reduces to the bare
// comparisons; explaining uses the one that writes down every comparison.
// So an explanation is the call's own evaluation, never a second copy.
struct CompareOnly {
    void begin(CallRule) {}
    bool check(CallCondition, Relation relation, double value, double limit)
    {
        return holds(relation, value, limit);
    }
    void formed_ratio(double) {}
    bool end(bool held) { return held; }
};

class Recorder {
public:
    explicit Recorder(CallExplanation &out)
        : out_(out)
    {
    }

    void begin(CallRule rule) { trial_ = RuleTrial{rule, false, {}}; }
    bool check(CallCondition condition, Relation relation, double value, double limit)
    {
        const bool passed = holds(relation, value, limit);
        trial_.checks.append(ConditionCheck{condition, relation, value, limit, passed});
        return passed;
    }
    void formed_ratio(double ratio) { out_.ratio = ratio; }
    bool end(bool held)
    {
        trial_.held = held;
        out_.trials.append(trial_);
        if (held)
            out_.deciding_rule = trial_.rule;
        return held;
    }

private:
    CallExplanation &out_;
    RuleTrial trial_;
};

template <typename Rec> bool cq_in_window(Rec &rec, CallCondition min, CallCondition max, double cq)
{
    return rec.check(min, Relation::AtLeast, cq, CQ_MIN) && rec.check(max, Relation::AtMost, cq, CQ_MAX);
}

// The conditions are tested in this order and stop at the first that fails,
// so the ratio is formed only once both floors passed: the divisor is never
// zero. The window is lopsided: exactly 2 passes, exactly 0.5 does not.
template <typename Rec> bool is_heterozygote(const WellSignal &s, Rec &rec)
{
    rec.begin(CallRule::Heterozygote);
    if (!rec.check(CallCondition::FamRfuFloor, Relation::AtLeast, s.fam_rfu, RFU_FLOOR) ||
        !rec.check(CallCondition::HexRfuFloor, Relation::AtLeast, s.hex_rfu, RFU_FLOOR))
        return rec.end(false);
    const double ratio = s.fam_rfu / s.hex_rfu;
    rec.formed_ratio(ratio);
    return rec.end(rec.check(CallCondition::RatioAboveMin, Relation::Above, ratio, RATIO_MIN_EXCLUSIVE) &&
                   rec.check(CallCondition::RatioAtMostMax, Relation::AtMost, ratio, RATIO_MAX_INCLUSIVE) &&
                   cq_in_window(rec, CallCondition::FamCqMin, CallCondition::FamCqMax, s.fam_cq) &&
                   cq_in_window(rec, CallCondition::HexCqMin, CallCondition::HexCqMax, s.hex_cq) &&
                   rec.check(CallCondition::CqDifference, Relation::Below, std::abs(s.hex_cq - s.fam_cq),
                             CQ_DIFF_MAX_EXCLUSIVE));
}

// A homozygote needs only the dominant channel in range; the other channel's
// Cq may be anything, NO_CQ from an empty cell included.
template <typename Rec> bool is_allele1_homozygote(const WellSignal &s, int rfu_fraction, Rec &rec)
{
    rec.begin(CallRule::Allele1Homozygote);
    return rec.end(
        rec.check(CallCondition::FamAboveHex, Relation::Above, s.fam_rfu, s.hex_rfu) &&
        rec.check(CallCondition::FamRfuFloor, Relation::AtLeast, s.fam_rfu, RFU_FLOOR) &&
        rec.check(CallCondition::HexBelowFamFraction, Relation::Below, s.hex_rfu, s.fam_rfu / rfu_fraction) &&
        cq_in_window(rec, CallCondition::FamCqMin, CallCondition::FamCqMax, s.fam_cq));
}

template <typename Rec> bool is_allele2_homozygote(const WellSignal &s, int rfu_fraction, Rec &rec)
{
    rec.begin(CallRule::Allele2Homozygote);
    return rec.end(
        rec.check(CallCondition::HexAboveFam, Relation::Above, s.hex_rfu, s.fam_rfu) &&
        rec.check(CallCondition::HexRfuFloor, Relation::AtLeast, s.hex_rfu, RFU_FLOOR) &&
        rec.check(CallCondition::FamBelowHexFraction, Relation::Below, s.fam_rfu, s.hex_rfu / rfu_fraction) &&
        cq_in_window(rec, CallCondition::HexCqMin, CallCondition::HexCqMax, s.hex_cq));
}

template <typename Rec> GenotypeCall genotype_call(int rfu_fraction, const WellSignal &s, Rec &rec)
{
    if (is_heterozygote(s, rec))
        return GenotypeCall::Heterozygote;
    if (is_allele1_homozygote(s, rfu_fraction, rec))
        return GenotypeCall::Allele1;
    if (is_allele2_homozygote(s, rfu_fraction, rec))
        return GenotypeCall::Allele2;
    return GenotypeCall::NoCall;
}

// Both channels are compared even when the first already amplified, so that
// an explanation names every channel that did; the call is the same either
// way, since the comparisons have no effect of their own.
template <typename Rec> GenotypeCall ntc_call(const WellSignal &s, Rec &rec)
{
    rec.begin(CallRule::NtcNoAmplification);
    const bool hex_quiet = rec.check(CallCondition::NtcHexCqFloor, Relation::AtLeast, s.hex_cq, NTC_CQ_FLOOR);
    const bool fam_quiet = rec.check(CallCondition::NtcFamCqFloor, Relation::AtLeast, s.fam_cq, NTC_CQ_FLOOR);
    return rec.end(hex_quiet && fam_quiet) ? GenotypeCall::NoCall : GenotypeCall::NtcGenotype;
}

bool is_ntc_sample(const QString &sample)
{
    return upper_case_equals(sample, NTC);
}

// Every well of the run with its first FAM and first HEX reading, in
// code-point order of the well ids (the union of both channels), so A10 comes
// before A2 and calls accumulate per sample in that order.
template <typename Visit> void for_each_called_well(const RunState &state, Visit visit)
{
    for_each_well(
        state.d_fam, state.d_hex,
        [&](const QString &well, const QList<ChannelReading> *fam, const QList<ChannelReading> *hex) {
            // The reader's per-well check guarantees both channels; a
            // well without one is skipped rather than called from half
            // its data.
            if (!fam || !hex || fam->isEmpty() || hex->isEmpty()) {
                Q_ASSERT_X(false, "compute_result", "every well has a FAM and a HEX reading");
                return true;
            }
            visit(well, fam->first(), hex->first());
            return true;
        });
}

WellSignal signal_of(const ChannelReading &fam, const ChannelReading &hex)
{
    return WellSignal{fam.rfu, hex.rfu, fam.cq, hex.cq};
}

} // namespace

GenotypeCall call_genotype(const QString &target, const WellSignal &signal)
{
    CompareOnly rec;
    return genotype_call(targets_param_dict().value(target), signal, rec);
}

GenotypeCall call_ntc(const WellSignal &signal)
{
    CompareOnly rec;
    return ntc_call(signal, rec);
}

namespace {

// Fills `out` in place: an explanation holds its trials inline, and a plate
// of them is not worth copying.
void explain_into(CallExplanation &out, bool ntc, const QString &target, const WellSignal &signal)
{
    out.target = target;
    out.signal = signal;
    out.ntc = ntc;
    out.rfu_fraction = ntc ? 0 : targets_param_dict().value(target);
    out.cq_difference = std::abs(signal.hex_cq - signal.fam_cq);
    Recorder rec(out);
    out.call = ntc ? ntc_call(signal, rec) : genotype_call(out.rfu_fraction, signal, rec);
}

} // namespace

CallExplanation explain_genotype(const QString &target, const WellSignal &signal)
{
    CallExplanation out;
    explain_into(out, false, target, signal);
    return out;
}

CallExplanation explain_ntc(const WellSignal &signal)
{
    CallExplanation out;
    explain_into(out, true, QString(), signal);
    return out;
}

StatusEvent compute_result(RunState &state)
{
    for_each_called_well(state, [&](const QString &well, const ChannelReading &fam,
                                    const ChannelReading &hex) {
        const QString &target = fam.target;
        const QString &sample = fam.sample;
        const WellSignal signal = signal_of(fam, hex);
        const GenotypeCall call = is_ntc_sample(sample) ? call_ntc(signal) : call_genotype(target, signal);
        // The walk is in the map's own order, so each well goes in at the end.
        state.d_res.try_emplace(state.d_res.end(), well)->second.append(call);

        SampleCalls &store = is_control_sample(sample) ? state.total_qc_sample_dict : state.total_sample_dict;
        store[sample][target].append(call);
    });
    return StatusEvent{};
}

bool run_was_genotyped(const RunState &state)
{
    return !state.d_res.empty();
}

CallExplanations explain_calls(const RunState &state)
{
    CallExplanations out;
    if (!run_was_genotyped(state))
        return out;
    for_each_called_well(state,
                         [&](const QString &well, const ChannelReading &fam, const ChannelReading &hex) {
                             // The walk is in the map's own order, so each well goes in at the end.
                             CallExplanation &explanation = out.try_emplace(out.end(), well)->second;
                             explanation.well = well;
                             explanation.sample = fam.sample;
                             const bool ntc = is_ntc_sample(fam.sample);
                             explain_into(explanation, ntc, fam.target, signal_of(fam, hex));
                         });
    return out;
}

} // namespace viloris
