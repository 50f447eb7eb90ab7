#include "genotyping/genotype_calling.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"

#include <cmath>
#include <set>

namespace viloris {

namespace {

bool cq_in_window(double cq)
{
    return cq >= CQ_MIN && cq <= CQ_MAX;
}

// The conditions are tested in this order and stop at the first that fails,
// so the ratio is formed only once both floors passed: the divisor is never
// zero.
bool is_heterozygote(const WellSignal &s)
{
    if (!(s.fam_rfu >= RFU_FLOOR))
        return false;
    if (!(s.hex_rfu >= RFU_FLOOR))
        return false;
    const double ratio = s.fam_rfu / s.hex_rfu;
    // Lopsided window: exactly 2 passes, exactly 0.5 does not.
    if (!(ratio > RATIO_MIN_EXCLUSIVE && ratio <= RATIO_MAX_INCLUSIVE))
        return false;
    if (!cq_in_window(s.fam_cq) || !cq_in_window(s.hex_cq))
        return false;
    return std::abs(s.hex_cq - s.fam_cq) < CQ_DIFF_MAX_EXCLUSIVE;
}

// A homozygote needs only the dominant channel in range; the other channel's
// Cq may be anything, 255 from an empty cell included.
bool is_homozygote(double dominant_rfu, double other_rfu, double dominant_cq, int rfu_fraction)
{
    return dominant_rfu > other_rfu && dominant_rfu >= RFU_FLOOR && other_rfu < dominant_rfu / rfu_fraction &&
           cq_in_window(dominant_cq);
}

} // namespace

QString call_genotype(const QString &target, const WellSignal &s)
{
    const int f = targets_param_dict().value(target);
    if (is_heterozygote(s))
        return etalon_text(HETEROZYGOTE, target);
    if (is_homozygote(s.fam_rfu, s.hex_rfu, s.fam_cq, f))
        return etalon_text(ALLELE_1, target);
    if (is_homozygote(s.hex_rfu, s.fam_rfu, s.hex_cq, f))
        return etalon_text(ALLELE_2, target);
    return QC_FAILURE;
}

QString call_ntc(const WellSignal &s)
{
    if (s.hex_cq >= NTC_CQ_FLOOR && s.fam_cq >= NTC_CQ_FLOOR)
        return QC_FAILURE;
    return QC_GENE_DEF;
}

StatusEvent compute_result(RunState &state)
{
    // The union of the well ids of both channels, in code-point order, so A10
    // comes before A2 and calls accumulate per sample in that order.
    std::set<QString, CodePointLess> wells;
    for (const auto &[well, readings] : state.d_fam)
        wells.insert(well);
    for (const auto &[well, readings] : state.d_hex)
        wells.insert(well);

    for (const QString &well : wells) {
        const auto fam = state.d_fam.find(well);
        const auto hex = state.d_hex.find(well);
        // The reader's per-well check guarantees both channels; a well without
        // one is skipped rather than called from half its data.
        if (fam == state.d_fam.end() || hex == state.d_hex.end() || fam->second.isEmpty() ||
            hex->second.isEmpty()) {
            Q_ASSERT_X(false, "compute_result", "every well has a FAM and a HEX reading");
            continue;
        }
        const ChannelReading &first_fam = fam->second.first();
        const ChannelReading &first_hex = hex->second.first();
        const QString &target = first_fam.target;
        const QString &sample = first_fam.sample;
        const WellSignal signal{first_fam.rfu, first_hex.rfu, first_fam.cq, first_hex.cq};

        const QString call = to_upper(sample) == NTC ? call_ntc(signal) : call_genotype(target, signal);
        state.d_res[well].append(call);

        SampleCalls &store = is_control_sample(sample) ? state.total_qc_sample_dict : state.total_sample_dict;
        store[sample][target].append(call);
    }
    return StatusEvent{};
}

} // namespace viloris
