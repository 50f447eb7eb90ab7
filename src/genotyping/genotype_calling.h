#pragma once

// Genotype calling and aggregation: every well's FAM/HEX end-point
// fluorescence and Cq become one call, filed under the well's sample and
// target.

#include "catalogue/run_state.h"

#include <QString>

namespace viloris {

// Thresholds of the calling rules, the same for all targets.
inline constexpr double RFU_FLOOR = 200.0;
inline constexpr double RATIO_MIN_EXCLUSIVE = 0.5;
inline constexpr double RATIO_MAX_INCLUSIVE = 2.0;
inline constexpr double CQ_MIN = 19.0;
inline constexpr double CQ_MAX = 36.0;
inline constexpr double CQ_DIFF_MAX_EXCLUSIVE = 4.0;
inline constexpr double NTC_CQ_FLOOR = 38.0;

struct WellSignal {
    double fam_rfu = 0.0;
    double hex_rfu = 0.0;
    double fam_cq = NO_CQ;
    double hex_cq = NO_CQ;

    friend bool operator==(const WellSignal &, const WellSignal &) = default;
};

// The call for one well of a sample that is not the NTC: the heterozygote
// rule, then the allele-1 and allele-2 homozygote rules (with the target's
// rfu_fraction from the catalogue), else the no-call. `target` is a canonical
// key, as every reading's target is: the reader takes it from the catalogue.
GenotypeCall call_genotype(const QString &target, const WellSignal &signal);

// The call for a no-template control well: the no-call "Н/О" when neither
// channel amplified (both Cq at least 38), else "О/Г". RFU is not looked at.
GenotypeCall call_ntc(const WellSignal &signal);

// Calls every well of d_fam/d_hex in code-point order of the well ids into
// d_res and files the calls into total_sample_dict / total_qc_sample_dict.
// Precondition: the reader's per-well check passed. Always returns SUCCESS.
StatusEvent compute_result(RunState &state);

} // namespace viloris
