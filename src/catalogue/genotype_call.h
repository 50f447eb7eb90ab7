#pragma once

// A genotype call as a value. Calls are compared, counted and stored as
// these values; their texts are formed only where a person or a program
// reads them (panes, tables, protocols, the command line, the plot).

#include <QString>

namespace viloris {

// What a well was called. The three genotypes are the call classes of
// etalon_result_dict; the other two stand where no genotype is given.
enum class GenotypeCall : unsigned char {
    Allele1,      // allele-1 homozygote ("АЛЛЕЛЬ-1"), FAM only
    Heterozygote, // "ГЕТЕРОЗИГОТА", FAM and HEX
    Allele2,      // allele-2 homozygote ("АЛЛЕЛЬ-2"), HEX only
    NoCall,       // QC_FAILURE "Н/О": no rule held, or the NTC stayed clean
    NtcGenotype   // QC_GENE_DEF "О/Г": the no-template control amplified
};

// The display text of a call made for a canonical target: the target's
// genotype text from etalon_result_dict, or the mark. A genotype of a key
// that is no canonical target has an empty text; the marks need no target.
QString call_text(GenotypeCall call, const QString &target);

// The call each control must show (PKO-1 the allele-1 homozygote, PKO-2 the
// allele-2 homozygote, PKO-3 the heterozygote, NTC the no-call), the same for
// every target. For every target its text is the control's entry of
// etalon_result_dict, and no two calls of a target share a text, so
// comparing calls decides exactly as comparing their texts would.
// Precondition: `control` is one of etalon_sample_set.
GenotypeCall expected_control_call(const QString &control);

} // namespace viloris
