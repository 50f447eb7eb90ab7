#include "import/data_row_reader.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// The tests keep their own copies of the texts.
const QString kSixFields =
    u"\"Лунка\" (Well), \"Флуорофор\" (Fluorophore/Reporter), \"Имя пробы\" (Sample Name), "
    u"\"Имя мишени\" (Target Name), \"Cq\"/\"Cт\", \"Конечные ОЕФ\" (End RFU)"_s;

const QString kCsvHeader = u"Well,Fluor,Target,Sample,Cq,End RFU\n"_s;
const QString kTabHeader = u"Well\tFluor\tTarget\tSample\tCq\tEnd RFU\n"_s;
const QString kCes1 = u"CES1\u042133\u0410"_s;

struct Read {
    Result<ReaderOutcome> result;
    RunState state;
};

Read read_text(const QString &text, QChar delimiter, RunState state = {})
{
    Read read{ReaderOutcome{}, std::move(state)};
    ExportLines lines(text);
    read.result = csv_dict_reader(lines, delimiter, read.state);
    return read;
}

// The codes are written as the numbers the system prints.
StatusEvent ev(int code, QString value = {}, QString well = {}, QString targets = {})
{
    return StatusEvent{StatusCode(code), value, well, targets, {}, {}};
}

struct ReaderCase {
    const char *name;
    QString text;
    QChar delimiter;
    StatusEvent event;
    QString empty_sample_targets; // event 14's targets, when the reader reported it
    bool format_failure = false;
};
VILORIS_PRINT_CASE_NAME(ReaderCase)

class ReaderEvents : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderEvents, GiveTheCodeAndFields)
{
    const ReaderCase &c = GetParam();
    const Read read = read_text(c.text, c.delimiter);
    EXPECT_EQ(!read.result, c.format_failure);
    if (c.format_failure) {
        EXPECT_EQ(read.result.error(),
                  (Error{u"the data rows do not fit the header"_s, DATAFILE_LOAD_ERROR}));
        return;
    }
    EXPECT_EQ(read.result->event, c.event);
    // Event 14 is reported, not returned: reading goes on after it.
    QList<StatusEvent> reported;
    if (!c.empty_sample_targets.isEmpty())
        reported.append(ev(SAMPLE_NAME_EMPTY_ERROR, {}, {}, c.empty_sample_targets));
    EXPECT_EQ(read.result->reported, reported);
    // The event is returned; only the load pipeline stores the run status.
    EXPECT_EQ(read.state.LAST_ERROR, NOT_YET_ANALYZED);
}

const QString kGoodWell = u"A1,FAM,F2,S1,25.1,1000\nA1,HEX,F2,S1,26.2,900\n"_s;

INSTANTIATE_TEST_SUITE_P(
    Events, ReaderEvents,
    testing::Values(
        ReaderCase{"success", kCsvHeader + kGoodWell, u',', ev(0), {}},
        ReaderCase{"no_header",
                   u"Well,Target,Sample,Cq,End RFU,x\nA1,F2,S1,25,1000,y\n"_s,
                   u',',
                   ev(12, kSixFields),
                   {}},
        ReaderCase{"empty_text", QString(), u',', ev(12, kSixFields), {}},
        ReaderCase{
            "bad_well_column", kCsvHeader + u"A13,FAM,F2,S1,25,1000\n"_s, u',', ev(1114, u"A13"_s), {}},
        // The well test runs before the dye test, so a ROX row can stop the load.
        ReaderCase{
            "bad_well_in_rox_row", kCsvHeader + kGoodWell + u"I1,ROX,,,,\n"_s, u',', ev(1114, u"I1"_s), {}},
        // Quotation marks stay in row cells: the header is found, the row is not a well.
        ReaderCase{"quoted_cells",
                   u"\"Well\",\"Fluor\",\"Target\",\"Sample\",\"Cq\",\"End RFU\"\n"
                   u"\"A1\",\"FAM\",\"F2\",\"S1\",\"25\",\"1000\"\n"_s,
                   u',',
                   ev(1114, u"\"A1\""_s),
                   {}},
        // A second copy of the header is read as a data row.
        ReaderCase{"header_repeated", kCsvHeader + kGoodWell + kCsvHeader, u',', ev(1114, u"Well"_s), {}},
        ReaderCase{"bad_cq_thousands",
                   kTabHeader + u"a1\tFAM\tF2\tS1\t1,234.5\t1000\n"_s,
                   u'\t',
                   ev(1111, u"a1"_s),
                   {}},
        ReaderCase{"bad_cq_word", kCsvHeader + u"B2,FAM,F2,S1,n.d.,1000\n"_s, u',', ev(1111, u"B2"_s), {}},
        // Cq is tested before RFU, RFU before the target.
        ReaderCase{"bad_rfu", kCsvHeader + u"B2,HEX,,S1,25,high\n"_s, u',', ev(1113, u"B2"_s), {}},
        ReaderCase{"empty_target_upper_case_well",
                   kCsvHeader + u"a01,HEX,,S1,25,100\n"_s,
                   u',',
                   ev(1115, u"A01"_s),
                   {}},
        ReaderCase{"no_hex_row", kCsvHeader + u"A1,FAM,F2,S1,25,1000\n"_s, u',', ev(1116), {}},
        // Missing channels are checked before unknown targets.
        ReaderCase{
            "unknown_target_and_no_hex", kCsvHeader + u"A1,FAM,XYZ,S1,25,1000\n"_s, u',', ev(1116), {}},
        // Distinct names as read, in file order, joined without a space.
        ReaderCase{"unknown_targets",
                   kCsvHeader + kGoodWell +
                       u"A2,FAM,CYP2C19,S1,25,1\nA2,HEX,CYP2C19,S1,25,1\n"
                       u"A3,FAM,xyz 1,S1,25,1\n"_s,
                   u',',
                   ev(1117, {}, {}, u"\"CYP2C19\",\"xyz 1\""_s),
                   {}},
        // A FAM row counts for its channel even when its target is unknown.
        ReaderCase{"fam_rows_all_unknown",
                   kCsvHeader + u"A1,FAM,XYZ,S1,25,1\nA1,HEX,F2,S1,25,1\n"_s,
                   u',',
                   ev(1117, {}, {}, u"\"XYZ\""_s),
                   {}},
        // A well whose rows both lack a sample stores nothing: event 14, and
        // reading goes on to success.
        ReaderCase{"empty_sample_whole_well",
                   kCsvHeader + kGoodWell + u"A2,FAM,CES1,,25,1\nA2,HEX,CES1,,25,1\n"_s, u',', ev(0),
                   u"\"CES1 c(-33)a\""_s},
        // Event 14 first, then the per-well check finds the half well.
        ReaderCase{"empty_sample_half_well",
                   kCsvHeader + u"A2,FAM,F5,,25,1\nA2,HEX,F5,S2,25,1\n"_s + kGoodWell, u',',
                   ev(1116, {}, u"A2"_s), u"\"F5 G1601A\""_s},
        ReaderCase{"empty_samples_in_column_order",
                   kCsvHeader + kGoodWell + u"B1,FAM,SLCO,,25,1\nB2,HEX,CYP2C19*3,,25,1\nB3,FAM,F2,,1,1\n"_s,
                   u',', ev(0), u"\"CYP2C19*3\", \"F2 G97A\", \"SLCO1B1 T521C\""_s},
        ReaderCase{"leading_zero_is_another_well",
                   kCsvHeader + u"A1,HEX,F2,S1,25,1\nA01,FAM,F2,S1,25,1\n"_s,
                   u',',
                   ev(1116, {}, u"A01"_s),
                   {}},
        // Code-point order: A10 before A2, upper case before lower case.
        ReaderCase{
            "first_failing_well_in_code_point_order",
            kCsvHeader +
                u"A2,FAM,F2,S,1,1\na1,FAM,F2,S,1,1\nA10,FAM,F2,S,1,1\nA1,HEX,F2,S,1,1\nA1,FAM,F2,S,1,1\n"_s,
            u',',
            ev(1116, {}, u"A10"_s),
            {}},
        ReaderCase{"lower_case_well_sorts_last",
                   kCsvHeader + kGoodWell + u"a1,FAM,F2,S,1,1\nH12,HEX,F2,S,1,1\n"_s,
                   u',',
                   ev(1116, {}, u"H12"_s),
                   {}},
        ReaderCase{"targets_differ_in_well",
                   kCsvHeader + u"C3,FAM,F2,S1,25,1\nC3,HEX,F5,S1,25,1\n"_s,
                   u',',
                   ev(16, {}, u"C3"_s),
                   {}},
        // Only the first readings of a well are compared.
        ReaderCase{"later_readings_not_compared",
                   kCsvHeader + u"C3,FAM,F2,S1,25,1\nC3,FAM,F5,S1,25,1\nC3,HEX,F2,S1,25,1\n"_s,
                   u',',
                   ev(0),
                   {}},
        // An extra comma in the sample name gives the row another cell count:
        // it is skipped, and with it the only HEX row.
        ReaderCase{"comma_in_sample_skips_row",
                   kCsvHeader + u"A1,FAM,F2,S1,25,1\nA1,HEX,F2,Ivanov, I.,25,1\n"_s,
                   u',',
                   ev(1116),
                   {}},
        ReaderCase{"decimal_comma_in_csv_skips_row",
                   kCsvHeader + u"A1,FAM,F2,S1,25,1\nA1,HEX,F2,S1,25,3,1\n"_s,
                   u',',
                   ev(1116),
                   {}},
        ReaderCase{"header_is_last_line", kCsvHeader, u',', ev(1116), {}},
        // The header's trailing delimiter makes seven cells; rows without it
        // are skipped.
        ReaderCase{"rows_must_match_trailing_delimiter",
                   u"Well,Fluor,Target,Sample,Cq,End RFU,\nA1,FAM,F2,S1,25,1\nA1,HEX,F2,S1,25,1\n"_s,
                   u',',
                   ev(1116),
                   {}},
        // Positions from an earlier, wider candidate line lie beyond the
        // cells of the header's rows: a format failure at the first such row.
        ReaderCase{
            "position_beyond_cells",
            u"a,b,c,d,e,f,Target,Well,Fluor,Sample\nFluor,Cq,End RFU,x,y,z\nshort,row\nA1,FAM,F2,S1,25,1\n"_s,
            u',',
            {},
            {},
            true},
        // The same header without a row of its cell count reads to the end.
        ReaderCase{"position_beyond_cells_no_rows",
                   u"a,b,c,d,e,f,Target,Well,Fluor,Sample\nFluor,Cq,End RFU,x,y,z\nshort,row\n"_s,
                   u',',
                   ev(1116),
                   {}}));

TEST(DataRowReader, FilesReadingsByWellAndChannelInFileOrder)
{
    const Read read = read_text(kTabHeader + u"  A1 \tfam\t CYP2C19 *2 \t pko-1 \tUndetermined\t\n"
                                             u"A1\tFam\tcyp2c19*2\tPKO-1\t24,5\t3312,5\n"
                                             u"A1\tHex\tCYP2C19*2\tPko-1\tNaN\t85.25\n"
                                             u"a1\tFAM\tCYP2C19*2\tNtc-2\tN/A\t1e3\n"
                                             u"a1\tHEX\tCYP2C19*2\tNtc-2\t\t-0.5\n"
                                             u"A01\tROX\tCYP2C19*2\tpko1\t1\t1\n"
                                             u"A01\tFAM\tCYP2C19*2\tpko1\t1\t1\n"
                                             u"A01\tHEX\tCYP2C19*2\tpko1\t+2.5E+1\t1\n"_s,
                                u'\t');
    ASSERT_EQ(read.result->event, ev(0));
    const WellReadings fam = {
        {u"A01"_s, {{u"CYP2C19*2"_s, u"pko1"_s, 1.0, 1.0}}},
        // Trimmed cells; control names folded to upper case; placeholders.
        {u"A1"_s, {{u"CYP2C19*2"_s, u"PKO-1"_s, 255.0, 0.0}, {u"CYP2C19*2"_s, u"PKO-1"_s, 24.5, 3312.5}}},
        // NTC-2 is no control name and stays as written.
        {u"a1"_s, {{u"CYP2C19*2"_s, u"Ntc-2"_s, 255.0, 1000.0}}},
    };
    const WellReadings hex = {
        {u"A01"_s, {{u"CYP2C19*2"_s, u"pko1"_s, 25.0, 1.0}}},
        {u"A1"_s, {{u"CYP2C19*2"_s, u"PKO-1"_s, 255.0, 85.25}}},
        {u"a1"_s, {{u"CYP2C19*2"_s, u"Ntc-2"_s, 255.0, -0.5}}},
    };
    EXPECT_TRUE(read.state.d_fam == fam);
    EXPECT_TRUE(read.state.d_hex == hex);
}

TEST(DataRowReader, TargetsAreMetBeforeTheSampleTest)
{
    const Read read =
        read_text(kCsvHeader + kGoodWell +
                      // CES1 only ever without a sample; F5 fails after a good row.
                      u"B1,FAM,ces1,,25,1\nB1,HEX,ces1,,25,1\n"
                      u"C1,FAM,F5,S1,25,1\nC1,HEX,F5,S1,25,1\nC2,FAM,F5,,25,1\nC3,HEX,F5,S3,25,1\n"
                      u"C3,FAM,F5,S3,25,1\n"_s,
                  u',');
    EXPECT_EQ(read.result->event, ev(0));
    EXPECT_EQ(read.state.target_set, (std::set<QString>{u"F2G97A"_s, u"F5G1601A"_s, kCes1}));
    EXPECT_EQ(read.state.loaded_research_sets, (std::set<QString>{u"F2F5"_s, u"CES1"_s}));
    const std::map<QString, TargetStatus> statuses = {{u"F2G97A"_s, TARGET_SUCCESS},
                                                      {u"F5G1601A"_s, TARGET_FAILED_ON_LOAD},
                                                      {kCes1, TARGET_FAILED_ON_LOAD}};
    EXPECT_EQ(read.state.target_results_success_dict, statuses);
    EXPECT_EQ(read.state.empty_sample_target_set, (std::set<QString>{u"F5G1601A"_s, kCes1}));
    EXPECT_FALSE(read.state.d_fam.contains(u"B1"_s));
    EXPECT_FALSE(read.state.d_fam.contains(u"C2"_s));
    EXPECT_EQ(read.state.d_fam.at(u"C3"_s).size(), 1);
}

TEST(DataRowReader, UnknownTargetsAndOtherDyesLeaveNoTrace)
{
    const Read read =
        read_text(kCsvHeader + kGoodWell + u"A2,FAM,XYZ,S1,25,1\nA3,Cy5,CES1,S1,25,1\n"_s, u',');
    EXPECT_EQ(read.result->event.error, WRONG_TARGET_FOUND_ERROR);
    EXPECT_EQ(read.state.target_set, (std::set<QString>{u"F2G97A"_s}));
    EXPECT_EQ(read.state.loaded_research_sets, (std::set<QString>{u"F2F5"_s}));
    EXPECT_EQ(read.state.d_fam.size(), 1u);
}

TEST(DataRowReader, ReaderEmptiesOnlyItsOwnSets)
{
    RunState before;
    before.loaded_research_sets = {u"SLCO"_s};
    before.empty_sample_target_set = {u"SLCO1B1T521C"_s};
    const Read read = read_text(kCsvHeader + kGoodWell, u',', before);
    EXPECT_EQ(read.result->event, ev(0));
    EXPECT_EQ(read.state.loaded_research_sets, (std::set<QString>{u"F2F5"_s}));
    EXPECT_TRUE(read.state.empty_sample_target_set.empty());
    EXPECT_TRUE(read.result->reported.isEmpty());

    // Without a header the research sets are still emptied.
    const Read no_header = read_text(u"nothing\n"_s, u',', before);
    EXPECT_TRUE(no_header.state.loaded_research_sets.empty());
}

TEST(DataRowReader, StopsAtTheFirstBadRowKeepingWhatCameBefore)
{
    const Read read = read_text(kCsvHeader + kGoodWell + u"A2,FAM,F2,S2,x,1\nA3,FAM,F2,S3,25,1\n"_s, u',');
    EXPECT_EQ(read.result->event, ev(1111, u"A2"_s));
    EXPECT_EQ(read.state.d_fam.size(), 1u);
    EXPECT_TRUE(read.state.d_fam.contains(u"A1"_s));
}

struct WellCase {
    const char *name;
    QString text;
    bool valid;
};
VILORIS_PRINT_CASE_NAME(WellCase)

class WellPattern : public testing::TestWithParam<WellCase> {};

TEST_P(WellPattern, IsALetterAToHAndAColumnOneToTwelve)
{
    EXPECT_EQ(is_well_id(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Wells, WellPattern,
    testing::Values(
        WellCase{"a1", u"A1"_s, true}, WellCase{"lower_case", u"a1"_s, true},
        WellCase{"leading_zero", u"A01"_s, true}, WellCase{"a12", u"A12"_s, true},
        WellCase{"h12", u"H12"_s, true}, WellCase{"b10", u"b10"_s, true}, WellCase{"a09", u"A09"_s, true},
        WellCase{"zero", u"A0"_s, false}, WellCase{"double_zero", u"A00"_s, false},
        WellCase{"thirteen", u"A13"_s, false}, WellCase{"row_i", u"I1"_s, false},
        WellCase{"inner_space", u"A 1"_s, false}, WellCase{"three_digits", u"A010"_s, false},
        WellCase{"only_letter", u"A"_s, false}, WellCase{"empty", QString(), false},
        WellCase{"number_only", u"12"_s, false}, WellCase{"fullwidth_digit", u"A\uFF11"_s, false},
        WellCase{"cyrillic_a", u"\u04101"_s, false}, WellCase{"trailing_newline", u"A1\n"_s, false},
        // Upper case per code point: only a-h become a row letter.
        WellCase{"h12_lower", u"h12"_s, true}, WellCase{"dotless_i_row", u"\u01311"_s, false},
        WellCase{"sharp_s_row", u"\u00DF1"_s, false}, WellCase{"combining_mark", u"A\u03011"_s, false},
        WellCase{"letter_outside_bmp", QString(QString::fromUcs4(U"\U00010428") + u"1"_s), false},
        WellCase{"lone_surrogate", QString(u"A"_s + QChar(0xD800)), false}));

struct NumberCase {
    const char *name;
    QString text;
    std::optional<double> value; // with the Cq default 255
};
VILORIS_PRINT_CASE_NAME(NumberCase)

class ReadingNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadingNumbers, ParseDecimalsWithPlaceholdersAndDecimalComma)
{
    EXPECT_EQ(parse_reading(GetParam().text, 255.0), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadingNumbers,
    testing::Values(
        NumberCase{"empty", QString(), 255.0}, NumberCase{"undetermined", u"Undetermined"_s, 255.0},
        NumberCase{"undetermined_lower", u"undetermined"_s, 255.0}, NumberCase{"nan", u"NaN"_s, 255.0},
        NumberCase{"nan_upper", u"NAN"_s, 255.0}, NumberCase{"n_a", u"N/A"_s, 255.0},
        NumberCase{"plain", u"25.31"_s, 25.31}, NumberCase{"decimal_comma", u"25,31"_s, 25.31},
        NumberCase{"integer", u"1000"_s, 1000.0}, NumberCase{"exponent", u"1.5e3"_s, 1500.0},
        NumberCase{"signs", u"+2.5E+1"_s, 25.0}, NumberCase{"negative", u"-3"_s, -3.0},
        NumberCase{"leading_point", u".5"_s, 0.5}, NumberCase{"trailing_point", u"5."_s, 5.0},
        NumberCase{"thousands_separator", u"1,234.5"_s, std::nullopt},
        NumberCase{"two_commas", u"1,2,3"_s, std::nullopt}, NumberCase{"word", u"n.d."_s, std::nullopt},
        NumberCase{"lone_point", u"."_s, std::nullopt}, NumberCase{"lone_sign", u"-"_s, std::nullopt},
        NumberCase{"inner_space", u"25 .3"_s, std::nullopt},
        // Non-finite readings would poison the ratios of calling.
        NumberCase{"infinity", u"inf"_s, std::nullopt}, NumberCase{"minus_nan", u"-nan"_s, std::nullopt},
        NumberCase{"overflow", u"1e999"_s, std::nullopt}, NumberCase{"hex", u"0x1A"_s, std::nullopt},
        NumberCase{"underscore", u"1_000"_s, std::nullopt},
        NumberCase{"arabic_indic_digits", u"\u0662\u0665"_s, std::nullopt},
        NumberCase{"dangling_exponent", u"1e"_s, std::nullopt},
        // Placeholders in disguise: the dotless i upper-cases to I, the
        // dotted capital I stays itself.
        NumberCase{"undetermined_dotless_i", u"undeterm\u0131ned"_s, 255.0},
        NumberCase{"undetermined_dotted_capital_i", u"UNDETERM\u0130NED"_s, std::nullopt},
        NumberCase{"n_a_lower", u"n/a"_s, 255.0}, NumberCase{"nan_lower", u"nan"_s, 255.0},
        // Signs, points and commas, exponents.
        NumberCase{"zero", u"0"_s, 0.0}, NumberCase{"plus_zero", u"+0"_s, 0.0},
        NumberCase{"zero_with_comma", u"0,000"_s, 0.0}, NumberCase{"three_decimals", u"24.118"_s, 24.118},
        NumberCase{"comma_fraction", u"3312,5"_s, 3312.5}, NumberCase{"negative_integer", u"-15"_s, -15.0},
        NumberCase{"exponent_without_point", u"1e3"_s, 1000.0},
        NumberCase{"negative_exponent", u"1E-3"_s, 0.001}, NumberCase{"lone_comma", u","_s, std::nullopt},
        NumberCase{"two_signs", u"+-1"_s, std::nullopt}, NumberCase{"two_points", u"1.2.3"_s, std::nullopt},
        // Long digit strings round as the nearest double.
        NumberCase{"fifteen_nines", u"999999999999999"_s, 999999999999999.0},
        NumberCase{"sixteen_nines", u"9999999999999999"_s, 1e16},
        NumberCase{"fifteen_fraction_digits", u"0.000000000000001"_s, 1e-15},
        NumberCase{"sixteen_fraction_digits", u"0.0000000000000001"_s, 1e-16},
        NumberCase{"sixteen_digits_with_point", u"123456789012345.6"_s, 123456789012345.6},
        NumberCase{"fifteen_digits_with_comma", u"12345678901234,5"_s, 12345678901234.5},
        NumberCase{"leading_zeros", u"00000000000000000001"_s, 1.0}, NumberCase{"one_tenth", u"0.1"_s, 0.1},
        NumberCase{"three_tenths", u"0.3"_s, 0.3}, NumberCase{"halfway_looking", u"2.675"_s, 2.675},
        NumberCase{"above_exact_integers", u"9007199254740993"_s, 9007199254740992.0},
        NumberCase{"largest_power", u"1e308"_s, 1e308},
        NumberCase{"just_too_large", u"1e309"_s, std::nullopt},
        NumberCase{"underflow", u"-1e-400"_s, std::nullopt},
        // Digits and white space of other kinds; cells are trimmed before.
        NumberCase{"fullwidth_digit", u"\uFF11"_s, std::nullopt},
        NumberCase{"arabic_indic_one", u"\u0661"_s, std::nullopt},
        NumberCase{"trailing_space", u"1 "_s, std::nullopt},
        NumberCase{"leading_space", u" 1"_s, std::nullopt},
        NumberCase{"no_break_space_inside", u"1\u00A0000"_s, std::nullopt},
        NumberCase{"minus_sign_character", u"\u22121"_s, std::nullopt}));

TEST(ReadingNumbers, ZeroKeepsItsSign)
{
    for (const QString &text : {u"-0"_s, u"-0.0"_s, u"-0,000"_s}) {
        const std::optional<double> value = parse_reading(text, 255.0);
        ASSERT_TRUE(value.has_value()) << text.toStdString();
        EXPECT_TRUE(*value == 0.0 && std::signbit(*value)) << text.toStdString();
    }
    EXPECT_FALSE(std::signbit(*parse_reading(u"+0"_s, 255.0)));
}

TEST(ReadingNumbers, RfuDefaultIsZero)
{
    EXPECT_EQ(parse_reading(QString(), 0.0), 0.0);
    EXPECT_EQ(parse_reading(u"n/a", 0.0), 0.0);
}

TEST(CheckLoadedData, GivesTheFirstFailingWellsEvent)
{
    RunState state;
    state.d_fam[u"B1"_s].append({u"F2G97A"_s, u"S"_s, 25, 1});
    state.d_hex[u"B1"_s].append({u"F2G97A"_s, u"S"_s, 25, 1});
    EXPECT_EQ(check_loaded_data(state), ev(0));

    state.d_hex[u"B1"_s].first().target = u"F5G1601A"_s;
    EXPECT_EQ(check_loaded_data(state), ev(16, {}, u"B1"_s));

    // An entry with an empty list counts as a missing channel.
    state.d_hex[u"A1"_s];
    state.d_fam[u"A1"_s].append({u"F2G97A"_s, u"S"_s, 25, 1});
    EXPECT_EQ(check_loaded_data(state), ev(1116, {}, u"A1"_s));
}

TEST(CheckLoadedData, WalksWellsInCodePointOrderNotUtf16Order)
{
    // U+FF21 (fullwidth A) is above a surrogate pair in UTF-16 units but
    // below it in code points: the fullwidth well is visited first.
    RunState state;
    const QString astral = QString::fromUcs4(U"\U0001D400");
    const QString fullwidth = u"\uFF21"_s;
    state.d_fam[astral].append({u"F2G97A"_s, u"S"_s, 25, 1});
    state.d_fam[fullwidth].append({u"F2G97A"_s, u"S"_s, 25, 1});
    EXPECT_EQ(check_loaded_data(state), ev(1116, {}, fullwidth));
}

} // namespace
