// Numbers in machine outputs: the C locale whatever the system's, every
// digit that tells a double apart, an exponent only in the general form.
#include "platform/machine_number.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

struct NumberCase {
    const char *name;
    double value;
    QString decimal;
    QString general;
};

class MachineNumber : public testing::TestWithParam<NumberCase> {
protected:
    // A system locale with a decimal comma and group separators must not
    // reach a machine output.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(MachineNumber, IsTheShortestTextThatReadsBack)
{
    const NumberCase &c = GetParam();
    EXPECT_EQ(machine_decimal(c.value), c.decimal);
    EXPECT_EQ(machine_general(c.value), c.general);
    if (!std::isfinite(c.value))
        return;
    EXPECT_EQ(c.decimal.toDouble(), c.value);
    EXPECT_EQ(c.general.toDouble(), c.value);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Numbers, MachineNumber,
    testing::Values(NumberCase{"rfu", 2481.6, u"2481.6"_s, u"2481.6"_s},
                    NumberCase{"no_group_separator", 1234567.25, u"1234567.25"_s, u"1234567.25"_s},
                    NumberCase{"negative", -15.0, u"-15"_s, u"-15"_s},
                    NumberCase{"negative_zero", -0.0, u"0"_s, u"0"_s},
                    // 0.1 + 0.2 is not 0.3: every digit that tells it apart.
                    NumberCase{"sum_not_exact", 0.1 + 0.2, u"0.30000000000000004"_s,
                               u"0.30000000000000004"_s},
                    NumberCase{"third", 1.0 / 3.0, u"0.3333333333333333"_s, u"0.3333333333333333"_s},
                    NumberCase{"small", 0.00001, u"0.00001"_s, u"1e-05"_s},
                    NumberCase{"million", 1e6, u"1000000"_s, u"1e+06"_s},
                    NumberCase{"twelve_thousand", 12000.0, u"12000"_s, u"12000"_s},
                    NumberCase{"infinity", kInfinity, u"inf"_s, u"inf"_s},
                    NumberCase{"minus_infinity", -kInfinity, u"-inf"_s, u"-inf"_s},
                    NumberCase{"nan", std::numeric_limits<double>::quiet_NaN(), u"nan"_s, u"nan"_s}),
    [](const testing::TestParamInfo<NumberCase> &param_info) { return std::string(param_info.param.name); });

TEST(MachineInteger, IsPlainDecimalDigits)
{
    QLocale::setDefault(QLocale(QLocale::Russian));
    EXPECT_EQ(machine_integer(0), u"0"_s);
    EXPECT_EQ(machine_integer(1234567), u"1234567"_s);
    EXPECT_EQ(machine_integer(-7), u"-7"_s);
    // Beyond 2^53, where a JSON number would lose digits.
    EXPECT_EQ(machine_integer(std::numeric_limits<qint64>::max()), u"9223372036854775807"_s);
    QLocale::setDefault(QLocale::c());
}

} // namespace
