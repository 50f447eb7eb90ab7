/*
 * Checks how readings become display text, alone through reading_text and beside the limit they
 * are compared with through compared_texts. Each function has a table of cases with expected
 * strings written out by hand, and one parameterized test that runs once for each row. The kind
 * decides how many decimals stay, and the style chooses between rounded text and every digit. Both
 * tables use the short kind and style constants declared between them and the first test.
 */
#include "genotyping/reading_text.h"

#include "catalogue/run_state.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// The name becomes the end of the test's name, so within a table it must be unique and hold only
// letters, digits and underscores, as GoogleTest requires.
struct ReadingCase {
    const char *name;
    double value;
    ReadingKind kind;
    NumberStyle style;
    QString text;
};
VILORIS_PRINT_CASE_NAME(ReadingCase)

class ReadingText : public testing::TestWithParam<ReadingCase> {};

// Whole strings are compared, so a lost trailing zero fails the test: 1.20 is not 1.2.
TEST_P(ReadingText, RoundsByKind)
{
    const ReadingCase &c = GetParam();
    EXPECT_EQ(reading_text(c.value, c.kind, c.style), c.text);
}

constexpr auto RFU = ReadingKind::Rfu;
constexpr auto RATIO = ReadingKind::Ratio;
constexpr auto CQ = ReadingKind::Cq;
constexpr auto ROUNDED = NumberStyle::Rounded;
constexpr auto EXACT = NumberStyle::Exact;

// Rounded RFU has one decimal and drops a zero one; Cq has two and drops trailing zeros; a ratio
// keeps both, so 801/400 = 2.0025 reads 2.00. The value -15.25 is exact in binary, a true tie, and
// goes away from zero to -15.3. NO_CQ gives the word only as a rounded Cq, while 254.999 rounds to
// 255.00 and reads 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingText,
    testing::Values(ReadingCase{"rfu_one_decimal", 2481.64, RFU, ROUNDED, u"2481.6"_s},
                    ReadingCase{"rfu_whole_without_point_zero", 120.04, RFU, ROUNDED, u"120"_s},
                    ReadingCase{"rfu_rounds_up_to_a_whole", 199.96, RFU, ROUNDED, u"200"_s},
                    ReadingCase{"rfu_negative", -15.25, RFU, ROUNDED, u"-15.3"_s},
                    // A sign on a value that reads as nothing.
                    ReadingCase{"rfu_negative_rounding_to_zero", -0.04, RFU, ROUNDED, u"0"_s},
                    // Binary noise of a computed value is not shown.
                    ReadingCase{"rfu_binary_noise", 0.1 + 0.2, RFU, ROUNDED, u"0.3"_s},
                    // No exponent, no group separators, whatever the locale.
                    ReadingCase{"rfu_large", 1e6, RFU, ROUNDED, u"1000000"_s},
                    // An RFU of 255 is a reading, not a missing Cq.
                    ReadingCase{"rfu_of_255", 255, RFU, ROUNDED, u"255"_s},
                    ReadingCase{"ratio_two_decimals", 801.0 / 400.0, RATIO, ROUNDED, u"2.00"_s},
                    ReadingCase{"ratio_keeps_its_zeros", 1.2, RATIO, ROUNDED, u"1.20"_s},
                    ReadingCase{"ratio_limit", 0.5, RATIO, ROUNDED, u"0.50"_s},
                    ReadingCase{"cq_two_decimals", 24.531, CQ, ROUNDED, u"24.53"_s},
                    ReadingCase{"cq_trailing_zero_dropped", 25.10, CQ, ROUNDED, u"25.1"_s},
                    ReadingCase{"cq_whole", 37, CQ, ROUNDED, u"37"_s},
                    ReadingCase{"cq_missing", NO_CQ, CQ, ROUNDED, u"нет"_s},
                    ReadingCase{"cq_just_below_missing", 254.999, CQ, ROUNDED, u"255"_s},
                    // The exact form keeps every digit and the stored 255.
                    ReadingCase{"exact_binary_noise", 0.1 + 0.2, RFU, EXACT, u"0.30000000000000004"_s},
                    ReadingCase{"exact_ratio", 801.0 / 400.0, RATIO, EXACT, u"2.0025"_s},
                    ReadingCase{"exact_missing_cq", NO_CQ, CQ, EXACT, u"255"_s}),
    [](const auto &p) { return std::string(p.param.name); });

// Both texts are expected, because the value can change how its limit is written: a limit of 2
// reads 2.00 or 2.
struct ComparedCase {
    const char *name;
    double value;
    double limit;
    ReadingKind kind;
    NumberStyle style;
    QString value_text;
    QString limit_text;
};
VILORIS_PRINT_CASE_NAME(ComparedCase)

class ComparedReading : public testing::TestWithParam<ComparedCase> {};

TEST_P(ComparedReading, NeverReadsLikeItsLimitFromTheOtherSide)
{
    const ComparedCase &c = GetParam();
    const ComparedTexts texts = compared_texts(c.value, c.limit, c.kind, c.style);
    EXPECT_EQ(texts.value, c.value_text);
    EXPECT_EQ(texts.limit, c.limit_text);
}

// When two different numbers would round to one text, both switch to their exact form: 2.004 and 2
// would both read 2.00, so they read 2.004 and 2. The limit can be the one that gains digits:
// 2481.6/5 = 496.32 would read 496.3, like the value beside it. 199.94 rounds to 199.9, already
// apart from 200, and stays rounded.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComparedReading,
    testing::Values(
        ComparedCase{"ratio_rounding_onto_its_limit", 2.004, 2, RATIO, ROUNDED, u"2.004"_s, u"2"_s},
        ComparedCase{"ratio_just_under_its_limit", 1.996, 2, RATIO, ROUNDED, u"1.996"_s, u"2"_s},
        // Equal values read alike, as they are.
        ComparedCase{"ratio_on_its_limit", 2, 2, RATIO, ROUNDED, u"2.00"_s, u"2.00"_s},
        ComparedCase{"ratio_clear_of_its_limit", 1.787, 2, RATIO, ROUNDED, u"1.79"_s, u"2.00"_s},
        ComparedCase{"rfu_rounding_onto_the_floor", 199.96, 200, RFU, ROUNDED, u"199.96"_s, u"200"_s},
        ComparedCase{"rfu_under_the_floor", 199.94, 200, RFU, ROUNDED, u"199.9"_s, u"200"_s},
        ComparedCase{"rfu_on_a_computed_limit", 496.3, 2481.6 / 5, RFU, ROUNDED, u"496.3"_s, u"496.32"_s},
        // A computed limit's binary noise.
        ComparedCase{"computed_limit_rounded", 100, 0.5300000000000011, RFU, ROUNDED, u"100"_s, u"0.5"_s},
        ComparedCase{"cq_on_its_limit", 36, 36, CQ, ROUNDED, u"36"_s, u"36"_s},
        ComparedCase{"cq_rounding_onto_its_limit", 36.001, 36, CQ, ROUNDED, u"36.001"_s, u"36"_s},
        ComparedCase{"cq_missing", NO_CQ, 36, CQ, ROUNDED, u"нет"_s, u"36"_s},
        ComparedCase{"exact_keeps_every_digit", 2481.6 / 5, 0.5300000000000011, RFU, EXACT, u"496.32"_s,
                     u"0.5300000000000011"_s},
        ComparedCase{"exact_missing_cq", NO_CQ, 38, CQ, EXACT, u"255"_s, u"38"_s}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace
