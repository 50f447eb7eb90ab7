/*
 * Checks that the explanation of a genotype call agrees with the call itself and reads word for
 * word as expected. Single wells go from a WellSignal through explain_genotype or explain_ntc, and
 * the result is compared with call_genotype or call_ntc and with literal Russian lines.
 * Table-driven cases sit on and beside the limits; further tests cover the rounded number style,
 * the recorded values, the Cq-only failure and number formatting. Whole runs fill a RunState and
 * call compute_result before explain_calls, because explanations exist only for a run that was
 * genotyped. The texts are compared exactly, so a change of wording, condition order or digits
 * shows up here.
 */
#include "genotyping/call_explanation.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// f divides the stronger channel's RFU, and the weaker channel must stay strictly below the
// quotient for a homozygote. With FAM 500 and HEX 100 the limit here is 500 / 5 = 100, which 100
// does not undercut; with f = 4 it is 125 and the same well is called.
const QString C2 = u"CYP2C19*2"_s;    // f = 5
const QString SL = u"SLCO1B1T521C"_s; // f = 4

// Each case: the readings, the rule that decided (empty for none), for every
// rule tried the first condition that failed (empty when it held), and the
// exact lines a person reads.
struct ExplainCase {
    // Becomes the test's name suffix through the lambda at the end of the instantiation, so it
    // must be unique in the suite and hold only letters, digits and underscores.
    const char *name;
    QString target;
    // Listed in the order in which WellSignal is initialised: both RFU first, then both Cq. All
    // four are doubles, so swapped values would still compile. A Cq of 255 is how these tests
    // write a channel that has none.
    double fam_rfu, hex_rfu, fam_cq, hex_cq;
    QString deciding_rule;
    // Its length matters as much as its content: trials run heterozygote, allele 1, allele 2 and
    // end at the first rule that holds. A clear heterozygote therefore has one entry, a called
    // allele-1 homozygote two, and an uncalled well three.
    QStringList first_failed; // one per rule tried
    // One line per rule tried, then the closing line with the call. A rule that held lists each of
    // its conditions, while a rule that failed names just the first condition that did not hold.
    QStringList lines;
};
VILORIS_PRINT_CASE_NAME(ExplainCase)

class ExplainGenotype : public testing::TestWithParam<ExplainCase> {};

// Compares the explanation at three levels: the call, the ids of rules and conditions, and the
// finished text. A mismatch in the ids points at the rule logic, while a mismatch in the lines
// alone points at the wording or number formatting.
TEST_P(ExplainGenotype, NamesTheRuleTheFailedConditionsAndTheTexts)
{
    const ExplainCase &c = GetParam();
    const WellSignal signal{c.fam_rfu, c.hex_rfu, c.fam_cq, c.hex_cq};
    const CallExplanation e = explain_genotype(c.target, signal);

    // The expected call is taken from call_genotype rather than written in the table, so
    // explanation and caller cannot drift apart without failing here.
    EXPECT_EQ(e.call, call_genotype(c.target, signal));
    // An uncalled well has no deciding rule; the optional is turned into an empty string so that
    // it compares equal to the empty field of the case.
    EXPECT_EQ(e.deciding_rule ? rule_id(*e.deciding_rule) : QString(), c.deciding_rule);
    QStringList failed;
    for (const RuleTrial &trial : e.trials) {
        const std::optional<ConditionCheck> first = trial.first_failed();
        // The held flag and the list of checks must tell the same story: a trial holds exactly
        // when none of its conditions failed.
        EXPECT_EQ(trial.held, !first);
        failed.append(first ? condition_id(first->condition) : QString());
    }
    // Comparing whole lists also pins the number and order of the trials, so a rule tried after
    // one that already held would fail here.
    EXPECT_EQ(failed, c.first_failed);
    EXPECT_EQ(explanation_lines(e), c.lines);
}

// The cases fix which limits include their own value. The RFU floor of 200, the ratio's upper
// limit of 2 and the Cq range 19 to 36 are inclusive; the ratio's lower limit of 0.5, the
// homozygote fraction and the |ΔCq| limit of 4 are strict. So 400 / 800 = 0.5 fails, and so do Cq
// 24 and 28, exactly 4 apart. A homozygote rule checks the Cq of its dominant channel alone:
// negative_hex_rfu is called with FAM Cq 30 although HEX has 255.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ExplainGenotype,
    testing::Values(
        ExplainCase{"clear_heterozygote",
                    C2,
                    900,
                    750,
                    25,
                    26,
                    u"heterozygote"_s,
                    {u""_s},
                    {u"гетерозигота — да: RFU FAM 900 не меньше 200, RFU HEX 750 не меньше 200, "
                     u"RFU FAM / RFU HEX 1.2 больше 0.5, RFU FAM / RFU HEX 1.2 не больше 2, "
                     u"Cq FAM 25 не меньше 19, Cq FAM 25 не больше 36, Cq HEX 26 не меньше 19, "
                     u"Cq HEX 26 не больше 36, |ΔCq| 1 меньше 4"_s,
                     u"итог: *1/*2(GA) — гетерозигота"_s}},
        // The example every operator meets: a weak second channel that is
        // still too strong for a homozygote.
        ExplainCase{"hex_too_strong_for_homozygote",
                    C2,
                    600,
                    150,
                    25,
                    30,
                    {},
                    {u"hex_rfu_floor"_s, u"hex_below_fam_fraction"_s, u"hex_above_fam"_s},
                    {u"гетерозигота — нет: RFU HEX 150 меньше 200"_s,
                     u"гомозигота по аллелю 1 — нет: RFU HEX 150 не меньше RFU FAM / 5 = 120"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 150 не больше RFU FAM 600"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        ExplainCase{"ratio_just_above_2",
                    C2,
                    801,
                    400,
                    25,
                    25,
                    {},
                    {u"ratio_at_most_max"_s, u"hex_below_fam_fraction"_s, u"hex_above_fam"_s},
                    {u"гетерозигота — нет: RFU FAM / RFU HEX 2.0025 больше 2"_s,
                     u"гомозигота по аллелю 1 — нет: RFU HEX 400 не меньше RFU FAM / 5 = 160.2"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 400 не больше RFU FAM 801"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        ExplainCase{"ratio_exactly_half",
                    SL,
                    400,
                    800,
                    25,
                    25,
                    {},
                    {u"ratio_above_min"_s, u"fam_above_hex"_s, u"fam_below_hex_fraction"_s},
                    {u"гетерозигота — нет: RFU FAM / RFU HEX 0.5 не больше 0.5"_s,
                     u"гомозигота по аллелю 1 — нет: RFU FAM 400 не больше RFU HEX 800"_s,
                     u"гомозигота по аллелю 2 — нет: RFU FAM 400 не меньше RFU HEX / 4 = 200"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        // Shortest digits that read back to the same number: 199.9 stays
        // 199.9, on the failing side of 200.
        ExplainCase{"fam_rfu_just_below_floor",
                    C2,
                    199.9,
                    200,
                    30,
                    30,
                    {},
                    {u"fam_rfu_floor"_s, u"fam_above_hex"_s, u"fam_below_hex_fraction"_s},
                    {u"гетерозигота — нет: RFU FAM 199.9 меньше 200"_s,
                     u"гомозигота по аллелю 1 — нет: RFU FAM 199.9 не больше RFU HEX 200"_s,
                     u"гомозигота по аллелю 2 — нет: RFU FAM 199.9 не меньше RFU HEX / 5 = 40"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        ExplainCase{"fam_cq_just_below_19",
                    C2,
                    500,
                    500,
                    18.9,
                    20,
                    {},
                    {u"fam_cq_min"_s, u"fam_above_hex"_s, u"hex_above_fam"_s},
                    {u"гетерозигота — нет: Cq FAM 18.9 меньше 19"_s,
                     u"гомозигота по аллелю 1 — нет: RFU FAM 500 не больше RFU HEX 500"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 500 не больше RFU FAM 500"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        ExplainCase{"hex_cq_just_above_36",
                    C2,
                    500,
                    500,
                    34,
                    36.1,
                    {},
                    {u"hex_cq_max"_s, u"fam_above_hex"_s, u"hex_above_fam"_s},
                    {u"гетерозигота — нет: Cq HEX 36.1 больше 36"_s,
                     u"гомозигота по аллелю 1 — нет: RFU FAM 500 не больше RFU HEX 500"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 500 не больше RFU FAM 500"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        ExplainCase{"delta_cq_exactly_4",
                    C2,
                    500,
                    500,
                    24,
                    28,
                    {},
                    {u"cq_difference"_s, u"fam_above_hex"_s, u"hex_above_fam"_s},
                    {u"гетерозигота — нет: |ΔCq| 4 не меньше 4"_s,
                     u"гомозигота по аллелю 1 — нет: RFU FAM 500 не больше RFU HEX 500"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 500 не больше RFU FAM 500"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        ExplainCase{"hex_exactly_fam_over_f",
                    C2,
                    500,
                    100,
                    25,
                    30,
                    {},
                    {u"hex_rfu_floor"_s, u"hex_below_fam_fraction"_s, u"hex_above_fam"_s},
                    {u"гетерозигота — нет: RFU HEX 100 меньше 200"_s,
                     u"гомозигота по аллелю 1 — нет: RFU HEX 100 не меньше RFU FAM / 5 = 100"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 100 не больше RFU FAM 500"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        // The same readings with f = 4 make a homozygote.
        ExplainCase{
            "same_readings_f4",
            SL,
            500,
            100,
            25,
            30,
            u"allele1_homozygote"_s,
            {u"hex_rfu_floor"_s, u""_s},
            {u"гетерозигота — нет: RFU HEX 100 меньше 200"_s,
             u"гомозигота по аллелю 1 — да: RFU FAM 500 больше RFU HEX 100, RFU FAM 500 не меньше 200, "
             u"RFU HEX 100 меньше RFU FAM / 4 = 125, Cq FAM 25 не меньше 19, Cq FAM 25 не больше 36"_s,
             u"итог: TT — гомозигота по аллелю 1"_s}},
        ExplainCase{"dominant_cq_above_36",
                    C2,
                    900,
                    100,
                    37,
                    255,
                    {},
                    {u"hex_rfu_floor"_s, u"fam_cq_max"_s, u"hex_above_fam"_s},
                    {u"гетерозигота — нет: RFU HEX 100 меньше 200"_s,
                     u"гомозигота по аллелю 1 — нет: Cq FAM 37 больше 36"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 100 не больше RFU FAM 900"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        ExplainCase{"empty_fam_cells_allele2_f4",
                    SL,
                    0,
                    900,
                    255,
                    27,
                    u"allele2_homozygote"_s,
                    {u"fam_rfu_floor"_s, u"fam_above_hex"_s, u""_s},
                    {u"гетерозигота — нет: RFU FAM 0 меньше 200"_s,
                     u"гомозигота по аллелю 1 — нет: RFU FAM 0 не больше RFU HEX 900"_s,
                     u"гомозигота по аллелю 2 — да: RFU HEX 900 больше RFU FAM 0, RFU HEX 900 не меньше 200, "
                     u"RFU FAM 0 меньше RFU HEX / 4 = 225, Cq HEX 27 не меньше 19, Cq HEX 27 не больше 36"_s,
                     u"итог: CC — гомозигота по аллелю 2"_s}},
        ExplainCase{
            "negative_hex_rfu",
            C2,
            800,
            -15,
            30,
            255,
            u"allele1_homozygote"_s,
            {u"hex_rfu_floor"_s, u""_s},
            {u"гетерозигота — нет: RFU HEX -15 меньше 200"_s,
             u"гомозигота по аллелю 1 — да: RFU FAM 800 больше RFU HEX -15, RFU FAM 800 не меньше 200, "
             u"RFU HEX -15 меньше RFU FAM / 5 = 160, Cq FAM 30 не меньше 19, Cq FAM 30 не больше 36"_s,
             u"итог: *1/*1(GG) — гомозигота по аллелю 1"_s}}),
    [](const auto &p) { return std::string(p.param.name); });

// Carries Cq values without RFU, since the NTC verdict depends on Cq alone; the test supplies one
// fixed RFU for both channels.
struct NtcExplainCase {
    const char *name;
    double fam_cq, hex_cq;
    // Two lines: the verdict with its comparisons, then the call. With amplification just the
    // channels below 38 are named; without it both are. HEX comes before FAM, even in
    // both_amplified, where FAM has the earlier Cq.
    QStringList lines;
};
VILORIS_PRINT_CASE_NAME(NtcExplainCase)

class ExplainNtc : public testing::TestWithParam<NtcExplainCase> {};

// Runs explain_ntc instead of the three genotype rules and checks it against call_ntc in the same
// way as the genotype cases.
TEST_P(ExplainNtc, NamesEveryChannelThatAmplified)
{
    const NtcExplainCase &c = GetParam();
    // An RFU of 5000 is far above the genotype floor of 200, yet both_empty must still read as no
    // amplification. A verdict that began to look at RFU would break that case.
    const WellSignal signal{5000, 5000, c.fam_cq, c.hex_cq};
    const CallExplanation e = explain_ntc(signal);
    EXPECT_TRUE(e.ntc);
    EXPECT_EQ(e.call, call_ntc(signal));
    EXPECT_EQ(explanation_lines(e), c.lines);
    // An NTC is decided by Cq, but it has no genotype region to be inside of, so it must not be
    // reported as a right place with a wrong Cq.
    EXPECT_FALSE(failed_only_on_cq(e));
}

// The limit of 38 is strict on the amplified side: 37.99 counts as amplification, while 255, a
// channel without a Cq, lies above the limit and counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExplainNtc,
    testing::Values(
        NtcExplainCase{"both_empty",
                       255,
                       255,
                       {u"NTC — нет амплификации: Cq HEX 255 не меньше 38, Cq FAM 255 не меньше 38"_s,
                        u"итог: Н/О — ожидаемый результат NTC"_s}},
        NtcExplainCase{
            "fam_just_below",
            37.99,
            255,
            {u"NTC — амплификация: Cq FAM 37.99 меньше 38"_s, u"итог: О/Г — в NTC есть амплификация"_s}},
        NtcExplainCase{"both_amplified",
                       30,
                       31.5,
                       {u"NTC — амплификация: Cq HEX 31.5 меньше 38, Cq FAM 30 меньше 38"_s,
                        u"итог: О/Г — в NTC есть амплификация"_s}}),
    [](const auto &p) { return std::string(p.param.name); });

// The rounded lines for people: readings and limits rounded by their kind,
// a missing Cq said as such, and exact digits wherever rounding would make a
// value read like the limit it lies on the other side of.
struct RoundedCase {
    const char *name;
    // Selects explain_ntc when true and explain_genotype when false. The genotype cases all use
    // C2, so their homozygote limits are the dominant RFU divided by 5.
    bool ntc;
    double fam_rfu, hex_rfu, fam_cq, hex_cq;
    QStringList lines;
};
VILORIS_PRINT_CASE_NAME(RoundedCase)

class ExplainRounded : public testing::TestWithParam<RoundedCase> {};

// Only the text is checked, because rounding belongs to explanation_lines: the explanation is
// built from the unrounded signal and the comparisons are not affected by the style.
TEST_P(ExplainRounded, ReadsAsAPersonNeedsWithoutMisleading)
{
    const RoundedCase &c = GetParam();
    const WellSignal signal{c.fam_rfu, c.hex_rfu, c.fam_cq, c.hex_cq};
    const CallExplanation e = c.ntc ? explain_ntc(signal) : explain_genotype(C2, signal);
    EXPECT_EQ(explanation_lines(e, NumberStyle::Rounded), c.lines);
}

// Exact digits are chosen per comparison, not per well. 199.96 is written out beside the limit 200
// but reads "200" beside 900 in the next line. When a comparison falls back, both sides lose their
// rounding, so the ratio limit becomes "2" instead of "2.00". Ratios keep trailing zeros, as in
// "5.00", while Cq and RFU drop them: 31.404 reads "31.4". A missing Cq is worded as "нет"
// followed by the relation it is counted under.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExplainRounded,
    testing::Values(
        // Ratios with two decimals, the ratio's limits too; Cq and |ΔCq|
        // with at most two, RFU with one.
        RoundedCase{"heterozygote_of_long_readings",
                    false,
                    2481.64,
                    1388.72,
                    24.531,
                    25.6449,
                    {u"гетерозигота — да: RFU FAM 2481.6 не меньше 200, RFU HEX 1388.7 не меньше 200, "
                     u"RFU FAM / RFU HEX 1.79 больше 0.50, RFU FAM / RFU HEX 1.79 не больше 2.00, "
                     u"Cq FAM 24.53 не меньше 19, Cq FAM 24.53 не больше 36, Cq HEX 25.64 не меньше 19, "
                     u"Cq HEX 25.64 не больше 36, |ΔCq| 1.11 меньше 4"_s,
                     u"итог: *1/*2(GA) — гетерозигота"_s}},
        // 2.004 would read "2.00", like its limit, while it lies above it.
        RoundedCase{"ratio_rounding_onto_its_limit",
                    false,
                    2004,
                    1000,
                    25,
                    25,
                    {u"гетерозигота — нет: RFU FAM / RFU HEX 2.004 больше 2"_s,
                     u"гомозигота по аллелю 1 — нет: RFU HEX 1000 не меньше RFU FAM / 5 = 400.8"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 1000 не больше RFU FAM 2004"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        // HEX 496.3 under FAM / 5 = 496.32: both would read "496.3". The
        // ratio 5.0002 against 2 needs no more digits.
        RoundedCase{"rfu_rounding_onto_a_computed_limit",
                    false,
                    2481.6,
                    496.3,
                    25,
                    255,
                    {u"гетерозигота — нет: RFU FAM / RFU HEX 5.00 больше 2.00"_s,
                     u"гомозигота по аллелю 1 — да: RFU FAM 2481.6 больше RFU HEX 496.3, RFU FAM 2481.6 не "
                     u"меньше 200, RFU HEX 496.3 меньше RFU FAM / 5 = 496.32, Cq FAM 25 не меньше 19, "
                     u"Cq FAM 25 не больше 36"_s,
                     u"итог: *1/*1(GG) — гомозигота по аллелю 1"_s}},
        // 199.96 would read "200" against the floor of 200; against 900 or
        // 180 it reads rounded.
        RoundedCase{"rfu_just_under_the_floor",
                    false,
                    199.96,
                    900,
                    25,
                    25,
                    {u"гетерозигота — нет: RFU FAM 199.96 меньше 200"_s,
                     u"гомозигота по аллелю 1 — нет: RFU FAM 200 не больше RFU HEX 900"_s,
                     u"гомозигота по аллелю 2 — нет: RFU FAM 200 не меньше RFU HEX / 5 = 180"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        // The allele-1 region without a FAM Cq: the missing Cq counts as
        // later than 36.
        RoundedCase{"missing_cq_of_a_homozygote",
                    false,
                    900,
                    100,
                    255,
                    255,
                    {u"гетерозигота — нет: RFU HEX 100 меньше 200"_s,
                     u"гомозигота по аллелю 1 — нет: Cq FAM нет — больше 36"_s,
                     u"гомозигота по аллелю 2 — нет: RFU HEX 100 не больше RFU FAM 900"_s,
                     u"итог: Н/О — ни одно правило не выполнено"_s}},
        RoundedCase{"ntc_without_any_cq",
                    true,
                    0,
                    0,
                    255,
                    255,
                    {u"NTC — нет амплификации: Cq HEX нет — не меньше 38, Cq FAM нет — не меньше 38"_s,
                     u"итог: Н/О — ожидаемый результат NTC"_s}},
        RoundedCase{
            "ntc_amplified_in_one_channel",
            true,
            0,
            640.2,
            255,
            31.404,
            {u"NTC — амплификация: Cq HEX 31.4 меньше 38"_s, u"итог: О/Г — в NTC есть амплификация"_s}}),
    [](const auto &p) { return std::string(p.param.name); });

// Looks at the recorded fields instead of the text, so that a caller can rely on the numbers
// without parsing lines.
TEST(ExplainGenotype, RecordsTheValuesAndLimitsAsCompared)
{
    const CallExplanation e = explain_genotype(C2, WellSignal{600, 150, 25, 30});
    // Fatal on purpose, since the checks below index into the trials. Three entries means that no
    // rule held before the last one was tried.
    ASSERT_EQ(e.trials.size(), 3);
    // The ratio is formed only by a heterozygote trial that passed both floors.
    EXPECT_FALSE(e.ratio);
    // The divisor f of the target, kept with the explanation; it gives the limit 600 / 5 = 120 in
    // the check below.
    EXPECT_EQ(e.rfu_fraction, 5);
    // |25 - 30| = 5 is recorded although the heterozygote trial stopped at the HEX floor, before
    // its Cq conditions. Unlike the ratio, the difference does not depend on how far that trial
    // got.
    EXPECT_EQ(e.cq_difference, 5.0);
    // Index 1 is the allele-1 trial. The check holds the relation that was required, then the
    // value, the limit and whether it held: HEX 150 had to be below 120 and was not.
    EXPECT_EQ(e.trials[1].first_failed(),
              (ConditionCheck{CallCondition::HexBelowFamFraction, Relation::Below, 150, 120, false}));
    // The symbol shows the required relation, "<", even though the check failed; the Russian line
    // negates it in words instead.
    EXPECT_EQ(relation_symbol(e.trials[1].first_failed()->relation), u"<"_s);

    // Both channels pass the floor of 200 here, so the ratio is formed: 801 / 400 = 2.0025. It
    // stays recorded although the trial then fails on it, being above 2.
    const CallExplanation het = explain_genotype(C2, WellSignal{801, 400, 25, 25});
    ASSERT_TRUE(het.ratio);
    // Exact equality of doubles is intended: the stored ratio must be the plain quotient that was
    // compared, not a rounded copy.
    EXPECT_EQ(*het.ratio, 801.0 / 400.0);
}

// "Right place, wrong Cq": inside a rule's RFU region, out on a Cq condition.
TEST(FailedOnlyOnCq, TellsAWrongCqFromAWrongPlace)
{
    // Cases use designated readings in WellSignal order, FAM RFU, HEX RFU, FAM Cq, HEX Cq, all
    // evaluated for C2.
    struct Case {
        WellSignal signal;
        bool expected;
    };
    // One rule that passes its RFU conditions and fails on Cq is enough, whatever the other rules
    // failed on. For 900 / 100 with FAM Cq 37 the heterozygote rule fails on the HEX floor, but
    // allele 1 passes 900 > 100, 900 ≥ 200 and 100 < 180 and then fails on 37 > 36, so the answer
    // is true. For 150 / 20 the fraction holds, 20 < 30, but FAM misses the floor of 200, so the
    // place is wrong too.
    const Case cases[] = {
        {{900, 100, 37, 255}, true}, // allele-1 region, FAM Cq too late
        {{100, 900, 255, 18}, true}, // allele-2 region, HEX Cq too early
        {{500, 500, 24, 28}, true},  // heterozygote wedge, ΔCq 4
        {{600, 150, 25, 30}, false}, // between the regions
        {{150, 20, 30, 30}, false},  // both weak
        {{900, 750, 25, 26}, false}, // called
        {{900, 750, 40, 40}, true},  // heterozygote wedge, both Cq late
    };
    // The readings are streamed into the failure message because these cases have no names to
    // identify them by.
    for (const Case &c : cases) {
        EXPECT_EQ(failed_only_on_cq(explain_genotype(C2, c.signal)), c.expected)
            << c.signal.fam_rfu << " " << c.signal.hex_rfu << " " << c.signal.fam_cq << " "
            << c.signal.hex_cq;
    }
}

// The exact style depends on this: no digit may be lost, so 0.1 + 0.2 keeps all seventeen, and
// none may be added, so 199.9 stays short. Whole numbers carry no decimal point, and 1e6 is
// written out rather than in exponent form.
TEST(FormatNumber, GivesTheShortestDigitsThatReadBack)
{
    const std::pair<double, QString> cases[] = {
        {199.9, u"199.9"_s}, {120, u"120"_s},     {801.0 / 400.0, u"2.0025"_s},
        {-15, u"-15"_s},     {1e6, u"1000000"_s}, {0.1 + 0.2, u"0.30000000000000004"_s},
        {255, u"255"_s},     {0, u"0"_s},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(format_number(value), text);
}

// Over generated plates the explanation states exactly the call that
// compute_result made, for every well, controls and the NTC included.
TEST(ExplainCalls, StatesTheCallOfEveryWellOfGeneratedPlates)
{
    // The escapes in the third name are the Cyrillic letters С and А, which look like Latin ones
    // on screen; written as escapes they cannot be mistaken or silently retyped.
    const QStringList targets{C2, SL, u"CES1\u042133\u0410"_s, u"F2G97A"_s, u"VKORC1*2"_s};
    // Both spellings of the NTC are drawn, because the control must be recognised regardless of
    // case.
    const QStringList samples{u"S1"_s, u"Смирнова Анна"_s, u"PKO-1"_s, u"PKO-2"_s, u"NTC"_s, u"ntc"_s};
    // Values concentrated on the limits, where an explanation could drift.
    const double rfus[] = {-15, 0, 99.9, 100, 120, 150, 199.9, 200, 400, 401, 500, 600, 800, 801, 900, 2500};
    // Holds the limits 19, 36 and 38 with close neighbours such as 18.9, 36.1 and 37.99, plus 255
    // for a missing Cq, so that many wells land on or right beside a decision.
    const double cqs[] = {0, 18.9, 19, 25, 28, 32.5, 36, 36.1, 37.99, 38, 255};
    // The fixed seed makes each run draw the same plates, so a failing well can be reproduced.
    QRandomGenerator random(20261216);
    for (int plate = 0; plate < 50; ++plate) {
        RunState state;
        for (int index = 0; index < 96; ++index) {
            // Maps 0 to 95 onto eight rows of twelve, with columns counted from 1: index 0 is A1,
            // 13 is B2 (13 / 12 = 1, 13 % 12 + 1 = 2) and 95 is H12.
            const QString well = QString(QChar(u'A' + index / 12)) + QString::number(index % 12 + 1);
            const QString target = targets[random.bounded(targets.size())];
            const QString sample = samples[random.bounded(samples.size())];
            // std::size yields an unsigned size; the cast selects the int overload of bounded.
            const auto pick_rfu = [&] { return rfus[random.bounded(int(std::size(rfus)))]; };
            const auto pick_cq = [&] { return cqs[random.bounded(int(std::size(cqs)))]; };
            // ChannelReading takes Cq before RFU, the reverse of WellSignal. Braced initialisers
            // are evaluated left to right, so the order of the random draws is fixed as well. Both
            // channels of a well share target and sample and differ in their readings alone.
            state.d_fam[well].append(ChannelReading{target, sample, pick_cq(), pick_rfu()});
            state.d_hex[well].append(ChannelReading{target, sample, pick_cq(), pick_rfu()});
        }
        // Must come before explain_calls, which explains the calls already stored in the state and
        // returns nothing for a run that was not genotyped.
        compute_result(state);
        const CallExplanations explanations = explain_calls(state);
        // Fatal, so that the lookups by well below are not attempted on a set of a different size.
        ASSERT_EQ(explanations.size(), state.d_res.size());
        for (const auto &[well, calls] : state.d_res) {
            const CallExplanation &e = explanations.at(well);
            // Each well holds one reading per channel, so its stored calls are expected to be a
            // list of exactly one, the call the explanation states.
            EXPECT_EQ(GenotypeCalls{e.call}, calls) << well.toStdString();
            EXPECT_EQ(e.well, well);
            EXPECT_EQ(e.target, state.d_fam.at(well).first().target);
            EXPECT_EQ(e.sample, state.d_fam.at(well).first().sample);
            EXPECT_EQ(e.ntc, e.sample.toUpper() == u"NTC"_s);
            // Ties the text to the call as well: the last line must open with the wording
            // call_text gives for this call and target, whichever rule decided.
            EXPECT_TRUE(explanation_lines(e).last().startsWith(u"итог: "_s + call_text(e.call, e.target)));
        }
    }
}

// The text for people is rounded by default; the exact form is the one the
// command line prints, and stays as it was.
TEST(ExplainCalls, GathersASampleTargetsWellsInWalkOrder)
{
    RunState state;
    // Sets FAM Cq to 25 and HEX Cq to 255 for each well, so the wells differ by RFU, target and
    // sample. The missing HEX Cq is what separates the rounded header from the exact one.
    const auto add = [&state](const QString &well, const QString &target, const QString &sample,
                              double fam_rfu, double hex_rfu) {
        state.d_fam[well].append(ChannelReading{target, sample, 25, fam_rfu});
        state.d_hex[well].append(ChannelReading{target, sample, 255, hex_rfu});
    };
    // B1 is added before A10 but must come after it in the text, so the output order cannot be the
    // order of insertion.
    add(u"B1"_s, C2, u"PKO-1"_s, 2481.6, 118.2);
    add(u"A10"_s, C2, u"PKO-1"_s, 600, 150);
    add(u"A2"_s, SL, u"PKO-1"_s, 900, 0); // another target
    add(u"A3"_s, C2, u"PKO-2"_s, 900, 0); // another control
    compute_result(state);
    const CallExplanations explanations = explain_calls(state);

    // Without a style argument the text is rounded. Each well has a header with its readings and
    // call, then its lines indented by four spaces; an empty line separates wells and no newline
    // follows the last. A2 and A3 are left out because target and sample must both match.
    EXPECT_EQ(sample_target_explanation_text(explanations, u"PKO-1"_s, C2),
              u"A10, PKO-1: RFU FAM 600, RFU HEX 150, Cq FAM 25, Cq HEX нет → Н/О\n"
              u"    гетерозигота — нет: RFU HEX 150 меньше 200\n"
              u"    гомозигота по аллелю 1 — нет: RFU HEX 150 не меньше RFU FAM / 5 = 120\n"
              u"    гомозигота по аллелю 2 — нет: RFU HEX 150 не больше RFU FAM 600\n"
              u"    итог: Н/О — ни одно правило не выполнено\n"
              u"\n"
              u"B1, PKO-1: RFU FAM 2481.6, RFU HEX 118.2, Cq FAM 25, Cq HEX нет → *1/*1(GG)\n"
              u"    гетерозигота — нет: RFU HEX 118.2 меньше 200\n"
              u"    гомозигота по аллелю 1 — да: RFU FAM 2481.6 больше RFU HEX 118.2, RFU FAM 2481.6 не "
              u"меньше 200, "
              u"RFU HEX 118.2 меньше RFU FAM / 5 = 496.3, Cq FAM 25 не меньше 19, Cq FAM 25 не больше 36\n"
              u"    итог: *1/*1(GG) — гомозигота по аллелю 1"_s);
    // Differs from the rounded text in two places: the missing HEX Cq is printed as 255, and the
    // limit 2481.6 / 5 is printed as 496.32 instead of 496.3.
    EXPECT_EQ(sample_target_explanation_text(explanations, u"PKO-1"_s, C2, NumberStyle::Exact),
              u"A10, PKO-1: RFU FAM 600, RFU HEX 150, Cq FAM 25, Cq HEX 255 → Н/О\n"
              u"    гетерозигота — нет: RFU HEX 150 меньше 200\n"
              u"    гомозигота по аллелю 1 — нет: RFU HEX 150 не меньше RFU FAM / 5 = 120\n"
              u"    гомозигота по аллелю 2 — нет: RFU HEX 150 не больше RFU FAM 600\n"
              u"    итог: Н/О — ни одно правило не выполнено\n"
              u"\n"
              u"B1, PKO-1: RFU FAM 2481.6, RFU HEX 118.2, Cq FAM 25, Cq HEX 255 → *1/*1(GG)\n"
              u"    гетерозигота — нет: RFU HEX 118.2 меньше 200\n"
              u"    гомозигота по аллелю 1 — да: RFU FAM 2481.6 больше RFU HEX 118.2, RFU FAM 2481.6 не "
              u"меньше 200, "
              u"RFU HEX 118.2 меньше RFU FAM / 5 = 496.32, Cq FAM 25 не меньше 19, Cq FAM 25 не больше 36\n"
              u"    итог: *1/*1(GG) — гомозигота по аллелю 1"_s);
    // A sample without wells gives an empty text, not a header without content.
    EXPECT_TRUE(sample_target_explanation_text(explanations, u"PKO-3"_s, C2).isEmpty());
}

// Readings alone are not enough for an explanation. This separates a run without any calls from a
// genotyped well whose call is Н/О, which does get its lines.
TEST(ExplainCalls, IsEmptyWhenTheLoadStoppedBeforeGenotyping)
{
    RunState state;
    // The reader filled a channel, then stopped: nothing was called.
    state.d_fam[u"A1"_s].append(ChannelReading{C2, u"S1"_s, 25, 900});
    // Both channels have a reading for A1, so it is the absent compute_result, not absent data,
    // that leaves the result empty.
    state.d_hex[u"A1"_s].append(ChannelReading{C2, u"S1"_s, 25, 0});
    EXPECT_FALSE(run_was_genotyped(state));
    EXPECT_TRUE(explain_calls(state).empty());
}

} // namespace
