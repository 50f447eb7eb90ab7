#include "protocol/save_rules.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

struct DateCase {
    const char *name;
    QString text;
    bool valid;
};
VILORIS_PRINT_CASE_NAME(DateCase)

class ValidDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ValidDateTest, AcceptsExactlyTheYearMonthDayForm)
{
    EXPECT_EQ(valid_date(GetParam().text), GetParam().valid) << GetParam().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Dates, ValidDateTest,
    ::testing::Values(
        // The everyday form.
        DateCase{"two_digit_month_and_day", u"2018-10-10"_s, true},
        // Single digits are allowed and kept as typed.
        DateCase{"single_digit_month_and_day", u"2018-1-5"_s, true},
        // A space may pad a single-digit day...
        DateCase{"space_padded_day", u"2018-10- 5"_s, true},
        // ...but not a month, and not a two-digit day.
        DateCase{"space_padded_month", u"2018- 1-05"_s, false},
        DateCase{"space_before_two_digit_day", u"2018-10- 15"_s, false},
        // Leap years follow the Gregorian rules, centuries included.
        DateCase{"leap_day_in_leap_year", u"2020-02-29"_s, true},
        DateCase{"leap_day_in_2000", u"2000-02-29"_s, true},
        DateCase{"leap_day_in_common_year", u"2019-02-29"_s, false},
        DateCase{"leap_day_in_1900", u"1900-02-29"_s, false},
        DateCase{"thirtieth_of_february", u"2018-02-30"_s, false},
        DateCase{"thirty_first_of_april", u"2018-04-31"_s, false},
        DateCase{"last_day_of_year_9999", u"9999-12-31"_s, true},
        DateCase{"first_day_of_year_1", u"0001-01-01"_s, true},
        // Year 0 does not exist.
        DateCase{"year_zero", u"0000-01-01"_s, false},
        // Month and day ranges.
        DateCase{"month_13", u"2018-13-01"_s, false}, DateCase{"month_00", u"2018-00-10"_s, false},
        DateCase{"month_single_zero", u"2018-0-10"_s, false}, DateCase{"day_00", u"2018-10-00"_s, false},
        DateCase{"day_32", u"2018-10-32"_s, false}, DateCase{"three_digit_day", u"2018-10-010"_s, false},
        // The year has exactly four digits.
        DateCase{"two_digit_year", u"18-10-10"_s, false},
        DateCase{"five_digit_year", u"02018-10-10"_s, false}, DateCase{"signed_year", u"+018-10-10"_s, false},
        // Other separators and orders.
        DateCase{"dotted_day_first", u"10.10.2018"_s, false}, DateCase{"slashes", u"2018/10/10"_s, false},
        // Nothing may follow the day, nor precede the year.
        DateCase{"with_time_of_day", u"2018-10-10 12:30"_s, false},
        DateCase{"trailing_space", u"2018-10-10 "_s, false},
        DateCase{"leading_space", u" 2018-10-10"_s, false}, DateCase{"missing_day", u"2018-10-"_s, false},
        DateCase{"empty", u""_s, false},
        // Only ASCII digits count (Arabic-Indic digits in the year).
        DateCase{"arabic_indic_year", u"\u0662\u0660\u0661\u0668-10-10"_s, false},
        // Full-width digits in the day.
        DateCase{"fullwidth_day", u"2018-10-\uFF11\uFF10"_s, false}));

struct RequestCase {
    const char *name;
    StatusCode last_error;
    QString operator_text;
    QString date_text;
    QString message; // the refusal box's text; empty when the save may go on
};
VILORIS_PRINT_CASE_NAME(RequestCase)

class SaveRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SaveRequestTest, FirstFailingCheckDecidesWithItsText)
{
    const RequestCase &c = GetParam();
    RunState state;
    state.LAST_ERROR = c.last_error;
    const Result<SaveFields> fields = check_save_request(state, c.operator_text, c.date_text);
    if (!c.message.isEmpty()) {
        ASSERT_FALSE(fields);
        EXPECT_EQ(fields.error(), (Error{c.message, 0}));
        return;
    }
    ASSERT_TRUE(fields) << fields.error().text.toStdString();
    // The protocol shows both trimmed.
    EXPECT_EQ(fields->name_oper, c.operator_text.trimmed());
    EXPECT_EQ(fields->date_exp, c.date_text.trimmed());
}

const QString kNotPassed =
    u"Не прошел контроль качества ПЦР или не анализировались данные. Вывести результаты невозможно."_s;
const QString kEmpty = u"Не заполнены поля \"Оператор\" и\\или \"Дата проведения исследования\""_s;
const QString kBadDate =
    u"Не верный формат поля \"Дата проведения исследования\"\nВведите дату в формате \"ГГГГ-ММ-ДД\""_s;

INSTANTIATE_TEST_SUITE_P(
    Requests, SaveRequestTest,
    ::testing::Values(
        // The run status comes first, even with good fields.
        RequestCase{"not_analysed", NOT_YET_ANALYZED, u"Иванова"_s, u"2018-10-10"_s, kNotPassed},
        RequestCase{"all_targets_failed", QC_SAMPLE_ALL_TARGET_ERROR, u"Иванова"_s, u"2018-10-10"_s,
                    kNotPassed},
        // Spaces only are empty; the malformed date is not looked at then.
        RequestCase{"blank_operator_bad_date", SUCCESS, u"   "_s, u"10.10.2018"_s, kEmpty},
        RequestCase{"empty_date", SUCCESS, u"Иванова"_s, u""_s, kEmpty},
        RequestCase{"bad_date", SUCCESS, u" Иванова "_s, u"2018-02-30"_s, kBadDate},
        // Trimming happens before the date check.
        RequestCase{"padded_good_date", SUCCESS, u"Иванова"_s, u"  2018-1-5 "_s, QString()}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace viloris
