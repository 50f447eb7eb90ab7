/*
 * Pins down the calling rules at their limits and the way compute_result applies them to a loaded
 * run. The parameterized tests build a WellSignal, call it and compare the resulting text, for
 * samples, for each target's RFU fraction and for the NTC. The ComputeResult tests fill d_fam and
 * d_hex of a RunState, run the calculation once and read the calls back by well from d_res and by
 * sample and target from two separate dictionaries, one for samples and one for controls.
 */
#include "genotyping/genotype_calling.h"

#include "catalogue/genotype_call.h"

#include "call_texts.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// Both letters are Cyrillic. The Latin letters H and O look the same but would compare unequal.
const QString kNoCall = u"\u041D/\u041E"_s;  // Н/О
const QString kGeneDef = u"\u041E/\u0413"_s; // О/Г

// The four readings stand in the order of the WellSignal fields and are passed on by position.
struct CallCase {
    const char *name;
    QString target;
    double fam_rfu, hex_rfu, fam_cq, hex_cq;
    QString expected;
};
VILORIS_PRINT_CASE_NAME(CallCase)

class GenotypeRules : public testing::TestWithParam<CallCase> {};

// Compares the text instead of the call value, so the wording of each target is checked along with
// the rule.
TEST_P(GenotypeRules, CallsTheWell)
{
    const CallCase &c = GetParam();
    EXPECT_EQ(
        call_text(call_genotype(c.target, WellSignal{c.fam_rfu, c.hex_rfu, c.fam_cq, c.hex_cq}), c.target),
        c.expected);
}

// CYP2C19*2 has f = 5 (texts GG / GA / AA with *1/*2), SLCO1B1T521C has f = 4 (TT / TC / CC).
const QString C2 = u"CYP2C19*2"_s;
// Read with the same signals as the target above, it shows the effect of the fraction: 500 and 100
// give no call at 500 / 5 = 100, but a homozygote at 500 / 4 = 125.
const QString SL = u"SLCO1B1T521C"_s;
const QString HET = u"*1/*2(GA)"_s;
const QString HOM1 = u"*1/*1(GG)"_s;
const QString HOM2 = u"*2/*2(AA)"_s;

INSTANTIATE_TEST_SUITE_P(
    Boundaries, GenotypeRules,
    testing::Values(CallCase{"clear_heterozygote", C2, 900, 750, 25, 26, HET},
                    // Ratio window: exactly 2 passes, just above fails (and HEX is too strong for allele 1).
                    CallCase{"ratio_exactly_2", C2, 800, 400, 25, 25, HET},
                    CallCase{"ratio_just_above_2", C2, 801, 400, 25, 25, kNoCall},
                    // Exactly 0.5 fails for f = 5 and for f = 4.
                    CallCase{"ratio_exactly_half", C2, 400, 800, 25, 25, kNoCall},
                    CallCase{"ratio_exactly_half_f4", SL, 400, 800, 25, 25, kNoCall},
                    CallCase{"ratio_just_above_half", C2, 401, 800, 25, 25, HET},
                    // RFU floor 200 on both channels.
                    CallCase{"both_rfu_200", C2, 200, 200, 30, 30, HET},
                    CallCase{"fam_rfu_below_200", C2, 199.9, 200, 30, 30, kNoCall},
                    CallCase{"hex_rfu_below_200", C2, 200, 199.9, 30, 30, kNoCall},
                    // Cq window 19..36, both included.
                    CallCase{"cq_lower_edge", C2, 500, 500, 19, 22, HET},
                    CallCase{"cq_upper_edge", C2, 500, 500, 36, 33, HET},
                    CallCase{"fam_cq_below_19", C2, 500, 500, 18.9, 20, kNoCall},
                    CallCase{"fam_cq_above_36", C2, 500, 500, 36.1, 34, kNoCall},
                    CallCase{"hex_cq_above_36", C2, 500, 500, 34, 36.1, kNoCall},
                    // Cq difference below 4.
                    CallCase{"delta_cq_exactly_4", C2, 500, 500, 24, 28, kNoCall},
                    CallCase{"delta_cq_3_5", C2, 500, 500, 24, 27.5, HET},
                    CallCase{"delta_cq_reversed_4", C2, 500, 500, 28, 24, kNoCall},
                    // Allele-1 homozygote: HEX below FAM / f, strictly.
                    CallCase{"hex_exactly_fam_over_f", C2, 500, 100, 25, 30, kNoCall},
                    CallCase{"hex_below_fam_over_f", C2, 500, 99.9, 25, 30, HOM1},
                    CallCase{"same_readings_f4", SL, 500, 100, 25, 30, u"TT"_s},
                    CallCase{"empty_hex_cells", C2, 900, 0, 24, 255, HOM1},
                    CallCase{"negative_hex_rfu", C2, 800, -15, 30, 255, HOM1},
                    CallCase{"dominant_cq_above_36", C2, 900, 100, 37, 255, kNoCall},
                    CallCase{"fam_rfu_just_below_floor_hom", C2, 199, 10, 25, 255, kNoCall},
                    // Allele-2 homozygote mirrors it.
                    CallCase{"empty_fam_cells", C2, 0, 900, 255, 27, HOM2},
                    CallCase{"fam_exactly_hex_over_f", C2, 100, 500, 30, 25, kNoCall},
                    CallCase{"allele2_f4", SL, 100, 500, 30, 25, u"CC"_s},
                    CallCase{"allele2_hex_cq_low", C2, 0, 900, 255, 18.99, kNoCall},
                    // Heterozygote texts keep the allele-1 base first.
                    CallCase{"cyp2c9_3_heterozygote", u"CYP2C9*3"_s, 500, 500, 25, 25, u"*1/*3(AC)"_s},
                    CallCase{"ces1_heterozygote", u"CES1\u042133\u0410"_s, 500, 500, 25, 25, u"CA"_s},
                    CallCase{"both_channels_weak", C2, 150, 20, 30, 30, kNoCall}),
    [](const auto &p) { return std::string(p.param.name); });

// Each target's rfu_fraction decides a homozygote whose weaker channel is
// exactly a fifth of the dominant one: a no-call where the fraction is 5, a
// homozygote where it is 4. Every target is here, so a target that lost its
// fraction (or got the other one) shows.
struct FractionCase {
    QString target;
    int rfu_fraction;
    QString allele_1, allele_2;
};
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of FractionCase. It prints the target, because the struct has no name field.
inline void PrintTo(const FractionCase &c, std::ostream *os)
{
    *os << c.target.toStdString();
}

class RfuFraction : public testing::TestWithParam<FractionCase> {};

// Tests each target in both directions, since a fraction applied to one channel only would pass a
// one-sided test.
TEST_P(RfuFraction, DecidesAWeakerChannelOfExactlyAFifth)
{
    const FractionCase &c = GetParam();
    const bool f4 = c.rfu_fraction == 4;
    // The comparison is strict: 100 is not below 500 / 5 = 100, but it is below 500 / 4 = 125. The
    // heterozygote rule cannot step in, because 100 is under its floor of 200.
    EXPECT_EQ(call_text(call_genotype(c.target, WellSignal{500, 100, 25, 30}), c.target),
              f4 ? c.allele_1 : kNoCall);
    // The mirrored signal, with HEX dominant; the Cq values are swapped along with the RFU values.
    EXPECT_EQ(call_text(call_genotype(c.target, WellSignal{100, 500, 30, 25}), c.target),
              f4 ? c.allele_2 : kNoCall);
    // Just below a fifth is a homozygote whatever the fraction.
    EXPECT_EQ(call_text(call_genotype(c.target, WellSignal{500, 99.9, 25, 30}), c.target), c.allele_1);
    // 99.9 is below both 100 and 125, so this holds for either fraction and shows that the no-call
    // above comes from the limit alone.
    EXPECT_EQ(call_text(call_genotype(c.target, WellSignal{99.9, 500, 30, 25}), c.target), c.allele_2);
}

// No name generator is given, because targets contain characters such as "*" that GoogleTest does
// not allow in test names; the cases are numbered instead.
INSTANTIATE_TEST_SUITE_P(Targets, RfuFraction,
                         testing::Values(FractionCase{C2, 5, HOM1, HOM2},
                                         FractionCase{u"CYP2C19*3"_s, 5, u"*1/*1(GG)"_s, u"*3/*3(AA)"_s},
                                         FractionCase{u"CYP2C19*17"_s, 5, u"*1/*1(CC)"_s, u"*17/*17(TT)"_s},
                                         FractionCase{u"CES1\u042133\u0410"_s, 4, u"CC"_s, u"AA"_s},
                                         FractionCase{u"F2G97A"_s, 5, u"GG"_s, u"AA"_s},
                                         FractionCase{u"F5G1601A"_s, 5, u"GG"_s, u"AA"_s},
                                         FractionCase{u"CYP2C9*2"_s, 4, u"*1/*1(CC)"_s, u"*2/*2(TT)"_s},
                                         FractionCase{u"CYP2C9*3"_s, 4, u"*1/*1(AA)"_s, u"*3/*3(CC)"_s},
                                         FractionCase{u"VKORC1*2"_s, 4, u"*1/*1(GG)"_s, u"*2/*2(AA)"_s},
                                         FractionCase{u"CYP4F2*3"_s, 4, u"*1/*1(GG)"_s, u"*3/*3(AA)"_s},
                                         FractionCase{SL, 4, u"TT"_s, u"CC"_s}));

struct NtcCase {
    const char *name;
    double fam_cq, hex_cq;
    QString expected;
};
VILORIS_PRINT_CASE_NAME(NtcCase)

class NtcRule : public testing::TestWithParam<NtcCase> {};

// The target is passed as an empty string, as the expected NTC texts are the same for all targets.
TEST_P(NtcRule, NeedsBothChannelsUnamplified)
{
    // RFU is never looked at: strong RFU with late Cq is still no amplification.
    EXPECT_EQ(call_text(call_ntc(WellSignal{5000, 5000, GetParam().fam_cq, GetParam().hex_cq}), QString()),
              GetParam().expected);
}

// Exactly 38 still counts as unamplified, 37.99 does not, and one amplified channel is enough
// whichever it is.
INSTANTIATE_TEST_SUITE_P(Cases, NtcRule,
                         testing::Values(NtcCase{"both_empty", 255, 255, kNoCall},
                                         NtcCase{"both_exactly_38", 38, 38, kNoCall},
                                         NtcCase{"fam_just_below", 37.99, 255, kGeneDef},
                                         NtcCase{"hex_below", 255, 37.5, kGeneDef}),
                         [](const auto &p) { return std::string(p.param.name); });

// Takes Cq before RFU, like ChannelReading, whereas add_well below takes the RFU values first.
ChannelReading reading(const QString &target, const QString &sample, double cq, double rfu)
{
    return ChannelReading{target, sample, cq, rfu};
}

// Adds a well with one FAM and one HEX reading.
void add_well(RunState &s, const QString &well, const QString &target, const QString &sample, double fam_rfu,
              double hex_rfu, double fam_cq = 25, double hex_cq = 25)
{
    // Appends instead of assigning, so a second call for the same well would add later readings,
    // not replace the first.
    s.d_fam[well].append(reading(target, sample, fam_cq, fam_rfu));
    s.d_hex[well].append(reading(target, sample, hex_cq, hex_rfu));
}

// The wells are added out of order, so the expected lists hold only if the calculation sorts them
// itself.
TEST(ComputeResult, WalksWellsInCodePointOrderAndFilesCallsBySampleAndTarget)
{
    RunState s;
    add_well(s, u"B2"_s, C2, u"S1"_s, 900, 0, 24, 255);   // allele 1
    add_well(s, u"A10"_s, C2, u"S1"_s, 900, 750, 25, 26); // heterozygote
    add_well(s, u"A2"_s, SL, u"S1"_s, 0, 900, 255, 27);   // allele 2
    add_well(s, u"A1"_s, C2, u"PKO-1"_s, 900, 0, 24, 255);
    add_well(s, u"A3"_s, C2, u"PKO-1"_s, 150, 20);
    add_well(s, u"C1"_s, C2, u"NTC"_s, 0, 0, 255, 255);
    add_well(s, u"C2"_s, C2, u"NTC"_s, 0, 0, 30, 255);

    // A default StatusEvent is the result of a run without an error; no-calls and an amplified NTC
    // do not turn it into one.
    EXPECT_EQ(compute_result(s), StatusEvent{});

    // Wells without a genotype are counted too: A3 is a no-call, yet it has its entry among the
    // seven.
    EXPECT_EQ(s.d_res.size(), 7u);
    for (const auto &[well, calls] : s.d_res)
        EXPECT_EQ(calls.size(), 1) << well.toStdString();
    // A10 sorts before B2, so its call comes first.
    EXPECT_EQ(test_calls::texts_of(C2, s.total_sample_dict.at(u"S1"_s).at(C2)), (QStringList{HET, HOM1}));
    // The same sample has a separate list for each target, so A2 does not mix with the calls of
    // A10 and B2.
    EXPECT_EQ(test_calls::texts_of(SL, s.total_sample_dict.at(u"S1"_s).at(SL)), (QStringList{u"CC"_s}));
    EXPECT_EQ(test_calls::texts_of(C2, s.total_qc_sample_dict.at(u"PKO-1"_s).at(C2)),
              (QStringList{HOM1, kNoCall}));
    // C1 has no amplification, while C2 has FAM Cq 30, below 38, and gives the other text although
    // its RFU is 0.
    EXPECT_EQ(test_calls::texts_of(C2, s.total_qc_sample_dict.at(u"NTC"_s).at(C2)),
              (QStringList{kNoCall, kGeneDef}));
    // Samples and controls must not leak into each other's dictionary.
    EXPECT_FALSE(s.total_sample_dict.contains(u"PKO-1"_s));
    EXPECT_FALSE(s.total_qc_sample_dict.contains(u"S1"_s));
}

TEST(ComputeResult, UsesOnlyTheFirstReadingOfEachChannelAndTheFamSample)
{
    RunState s;
    // The second readings would turn the well into an allele-2 homozygote of sample S9, so using
    // them would change both the call and the sample.
    s.d_fam[u"A1"_s] = {reading(C2, u"S1"_s, 24, 900), reading(C2, u"S9"_s, 24, 0)};
    s.d_hex[u"A1"_s] = {reading(C2, u"OTHER"_s, 255, 0), reading(C2, u"S9"_s, 24, 900)};
    compute_result(s);
    EXPECT_EQ(test_calls::texts_of(C2, s.d_res.at(u"A1"_s)), (QStringList{HOM1}));
    ASSERT_TRUE(s.total_sample_dict.contains(u"S1"_s));
    // With S1 present, a size of one proves that neither OTHER from the HEX channel nor S9 was
    // filed.
    EXPECT_EQ(s.total_sample_dict.size(), 1u);
}

// Well names are compared as written, without folding case or removing zeros. Each of the three
// gets a different genotype, so a merged or reordered well would show in the list.
TEST(ComputeResult, LowerCaseAndZeroPaddedWellsAreSeparateWells)
{
    RunState s;
    add_well(s, u"a1"_s, C2, u"S"_s, 900, 0, 24, 255);
    add_well(s, u"A1"_s, C2, u"S"_s, 0, 900, 255, 24);
    add_well(s, u"A01"_s, C2, u"S"_s, 900, 750, 25, 26);
    compute_result(s);
    // A01 < A1 < a1 in code points.
    EXPECT_EQ(test_calls::texts_of(C2, s.total_sample_dict.at(u"S"_s).at(C2)),
              (QStringList{HET, HOM2, HOM1}));
}

} // namespace
