/*
 * Converts a call into its display text for a target, and a control's name into the call it must
 * show.
 */
#include "catalogue/genotype_call.h"

#include "catalogue/genotype_vocabulary.h"

namespace viloris {

QString call_text(GenotypeCall call, const QString &target)
{
    switch (call) {
    case GenotypeCall::Allele1:
        return etalon_text(ALLELE_1, target);
    case GenotypeCall::Heterozygote:
        return etalon_text(HETEROZYGOTE, target);
    case GenotypeCall::Allele2:
        return etalon_text(ALLELE_2, target);
    case GenotypeCall::NoCall:
        return QC_FAILURE;
    case GenotypeCall::NtcGenotype:
        return QC_GENE_DEF;
    }
    // The switch has no default, so compilers can warn when a new enumerator lacks a case.
    Q_UNREACHABLE();
}

GenotypeCall expected_control_call(const QString &control)
{
    if (control == PKO_1)
        return GenotypeCall::Allele1;
    if (control == PKO_2)
        return GenotypeCall::Allele2;
    if (control == PKO_3)
        return GenotypeCall::Heterozygote;
    // The assertion disappears in builds without Qt's debug checks, where an unknown name would
    // also yield NoCall.
    Q_ASSERT_X(control == NTC, "expected_control_call", "only a control has an expected call");
    return GenotypeCall::NoCall;
}

} // namespace viloris
