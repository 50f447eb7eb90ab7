/*
 * Checks how the column header of an exported text is found, how header cells are normalised and
 * which instrument program the header points to. Table rows supply a text and a delimiter; the
 * test bodies wrap the text in an ExportLines cursor and pass it to find_header, which reads
 * forward until the six field positions are complete or the text ends. That cursor is shared
 * state: a successful search leaves it just past the header, where the data phase continues. The
 * cell table runs clean_header_cell alone, which accounts for the odd spellings the search
 * accepts. Plain tests pin the fixed message and name texts.
 */
#include "import/header_detection.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// One search: text and delimiter go in, the rest is expected. Where found is false, positions and
// how_much_fields are not compared, so those rows carry kUnset and 0 as fillers; next_line is
// compared either way.
struct HeaderCase {
    const char *name;
    QString text;
    QChar delimiter;
    bool found;
    // Zero-based columns in field order, not in file order.
    // "Well,Fluor,Target,Content,Sample,Cq,End RFU" gives {0, 1, 4, 2, 5, 6}: the sample at column
    // 4 is listed before the target at column 2, and Content at column 3 fills no slot.
    DataFieldPositions positions; // id, dyeId, sample, tar, cq, rfu
    // Counts the cells of the line that completed the header, including empty ones and the one
    // after a trailing delimiter, so six names followed by a comma give 7. Where two lines supply
    // the fields, the later one counts: 7 cells, then 6, gives 6.
    qsizetype how_much_fields;
    QString next_line; // the first line the data phase reads; empty at the end
};
VILORIS_PRINT_CASE_NAME(HeaderCase)

class HeaderSearch : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderSearch, LocatesTheSixFieldsAndStopsAfterTheHeader)
{
    const HeaderCase &c = GetParam();
    // The search and the check after it must use this same object, because the reading position it
    // holds is part of the result.
    ExportLines lines(c.text);
    const HeaderSearchResult result = find_header(lines, c.delimiter);
    EXPECT_EQ(result.found, c.found);
    if (c.found) {
        EXPECT_EQ(result.data_fields_position_dict, c.positions);
        EXPECT_EQ(result.HOW_MUCH_FIELDS, c.how_much_fields);
    }
    // A line comes back with its line end, so expected values such as "A1,FAM\n" keep it. After a
    // failed search the text must be used up: those rows expect the empty string that value_or
    // supplies at the end.
    EXPECT_EQ(lines.next_line().value_or(QString()), c.next_line);
}

// Columns count from 0, so -1 cannot be mistaken for a position.
const DataFieldPositions kUnset{-1, -1, -1, -1, -1, -1};

// A line needs a marker to be considered: Fluor, Reporter or Лунка serve here, while Well and
// Флуор are field aliases without being markers. In positions_accumulate_over_lines the first line
// gives id 1, dyeId 2, sample 3, tar 4; the second moves dyeId to 0 and adds cq 1 and rfu 2, hence
// {1, 0, 3, 4, 1, 2}. In the abi7500 row cq must be 6: "Cт Mean" at column 7 is no alias, or the
// rightmost rule would pick it.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderSearch,
    testing::Values(
        HeaderCase{"cfx_english_after_run_information",
                   u"Run started 2026-12-01,CFX96\nWell,Fluor,Target,Content,Sample,Cq,End RFU\nA1,FAM\n"_s,
                   u',',
                   true,
                   {0, 1, 4, 2, 5, 6},
                   7,
                   u"A1,FAM\n"_s},
        HeaderCase{"cfx_russian_tab_marker_lunka",
                   u"Лунка\tФлуор\tМишень\tПроба\tCq\tКонечные ОЕФ\r\nA01\t"_s,
                   u'\t',
                   true,
                   {0, 1, 3, 2, 4, 5},
                   6,
                   u"A01\t"_s},
        HeaderCase{
            "abi7500_reporter_and_mixed_script_ct",
            u"* Chemistry = TAQMAN\n\n[Results]\nWell,Sample Name,Target Name,Task,Reporter,Quencher,C\u0442,"
            u"C\u0442 Mean,End RFU\n"_s,
            u',',
            true,
            {0, 4, 1, 2, 6, 8},
            9,
            QString()},
        // "CÑ" and "CС" (Latin C + Cyrillic Es) are Cq aliases too.
        HeaderCase{"cq_alias_c_n_tilde",
                   u"Well,Reporter,Sample,Target,C\u00D1,EndRFU\n"_s,
                   u',',
                   true,
                   {0, 1, 2, 3, 4, 5},
                   6,
                   QString()},
        HeaderCase{"cq_alias_c_cyrillic_es",
                   u"Well,Reporter,Sample,Target,C\u0421,EndRFU\n"_s,
                   u',',
                   true,
                   {0, 1, 2, 3, 4, 5},
                   6,
                   QString()},
        // Latin CT is no alias.
        HeaderCase{"latin_ct_not_cq", u"Well,Reporter,Sample,Target,CT,End RFU\n"_s, u',', false, kUnset, 0,
                   QString()},
        // Cleaning: quotation marks, underscores, case, a BOM and vertical tabs.
        HeaderCase{"quoted_cells",
                   u"\"Well\",\"Fluor\",\"Target\",\"Sample\",\"Cq\",\"End RFU\"\n\"A1\"\n"_s,
                   u',',
                   true,
                   {0, 1, 3, 2, 4, 5},
                   6,
                   u"\"A1\"\n"_s},
        HeaderCase{"bom_underscore_case",
                   u"\uFEFFwell,FLUOR,target_name,sample_name,cq,end_rfu\n"_s,
                   u',',
                   true,
                   {0, 1, 3, 2, 4, 5},
                   6,
                   QString()},
        HeaderCase{"vertical_tab_inside_cell",
                   u"We\vll,Fluor,Target,Sample,Cq,End\vRFU\n"_s,
                   u',',
                   true,
                   {0, 1, 3, 2, 4, 5},
                   6,
                   QString()},
        // All six aliases but no marker: never a header.
        HeaderCase{"aliases_without_marker", u"Well\tФлуор\tПроба\tМишень\tCq\tКонечные ОЕФ\n"_s, u'\t',
                   false, kUnset, 0, QString()},
        HeaderCase{"fewer_than_six_cells", u"Well,Fluor,Target,Sample,Cq\n"_s, u',', false, kUnset, 0,
                   QString()},
        // Rightmost alias of a field wins within a line.
        HeaderCase{"rightmost_alias_wins",
                   u"Sample,Well,Fluor,Target,Sample Name,Cq,End RFU\n"_s,
                   u',',
                   true,
                   {1, 2, 4, 3, 5, 6},
                   7,
                   QString()},
        // Positions accumulate: the second line adds cq and rfu and moves
        // dyeId; id, tar and sample stay from the first line.
        HeaderCase{"positions_accumulate_over_lines",
                   u"x,Well,Fluor,Sample,Target,y,z\nFluor,Cq,End RFU,a,b,c\nrow\n"_s,
                   u',',
                   true,
                   {1, 0, 3, 4, 1, 2},
                   6,
                   u"row\n"_s},
        // A line without a marker contributes nothing, even with aliases.
        HeaderCase{
            "non_candidate_sets_nothing",
            u"Cq,End RFU,Sample,Target,Well,x\nWell,Fluor,Target,Sample,a,b\nFluor,Cq,End RFU,c,d,e\n"_s,
            u',',
            true,
            {0, 0, 3, 2, 1, 2},
            6,
            QString()},
        HeaderCase{"trailing_delimiter_counts",
                   u"Well,Fluor,Target,Sample,Cq,End RFU,\n"_s,
                   u',',
                   true,
                   {0, 1, 3, 2, 4, 5},
                   7,
                   QString()},
        HeaderCase{"empty_cells_count",
                   u"\tWell\tFluor\t\tTarget\tSample\tCq\tEnd RFU\n"_s,
                   u'\t',
                   true,
                   {1, 2, 5, 4, 6, 7},
                   8,
                   QString()},
        HeaderCase{"tab_file_read_with_comma", u"Well\tFluor\tTarget\tSample\tCq\tEnd RFU\n"_s, u',', false,
                   kUnset, 0, QString()},
        HeaderCase{"comma_file_read_with_tab", u"Well,Fluor,Target,Sample,Cq,End RFU\n"_s, u'\t', false,
                   kUnset, 0, QString()},
        HeaderCase{"empty_text", QString(), u',', false, kUnset, 0, QString()},
        // Cleaning is per code point: a letter outside the BMP stays one
        // letter and spoils the alias; an emoji goes like punctuation.
        HeaderCase{
            "astral_letter_spoils_alias",
            QString(u"Well,Fluor,Target,Sample,Cq"_s + QString::fromUcs4(U"\U0001D400") + u",End RFU\n"_s),
            u',', false, kUnset, 0, QString()},
        HeaderCase{
            "emoji_removed_by_cleaning",
            QString(u"Well,Fluor,Target,Sample,Cq"_s + QString::fromUcs4(U"\U0001F600") + u",End RFU\n"_s),
            u',',
            true,
            {0, 1, 3, 2, 4, 5},
            6,
            QString()}));

// The function takes no argument, so its text cannot depend on which fields a search missed; it
// names the full set for the user to compare with the file.
TEST(HeaderDetection, MissingFieldsEventAlwaysListsTheSixFields)
{
    const StatusEvent event = missing_fields_event();
    // Compared as a bare number, so renumbering the status code fails here even if the code that
    // uses its name still builds.
    EXPECT_EQ(event.error, 12);
    // The comparison is exact, down to the Cyrillic т in "Cт"; a Latin t looks similar but would
    // not match.
    EXPECT_EQ(event.value,
              u"\"Лунка\" (Well), \"Флуорофор\" (Fluorophore/Reporter), \"Имя пробы\" (Sample Name), "
              u"\"Имя мишени\" (Target Name), \"Cq\"/\"Cт\", \"Конечные ОЕФ\" (End RFU)"_s);
    EXPECT_TRUE(event.well.isEmpty());
    EXPECT_TRUE(event.targets.isEmpty());
}

struct CellCase {
    const char *name;
    QString cell;
    QString cleaned;
};
VILORIS_PRINT_CASE_NAME(CellCase)

class HeaderCells : public testing::TestWithParam<CellCase> {};

// Characters that are neither letters nor numbers are dropped and the rest is put in upper case,
// so "Sample_Name" and "sample name" both end as SAMPLENAME. Work goes by code point: half of a
// surrogate pair is no letter, so a test on single QChars would lose the letter outside the BMP.
TEST_P(HeaderCells, KeepLettersAndDigitsOfAnyScriptInUpperCase)
{
    EXPECT_EQ(clean_header_cell(GetParam().cell), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, HeaderCells,
    testing::Values(CellCase{"bom_quotes_underscore_line_end", u"\uFEFF\"Sample_Name\"\n"_s, u"SAMPLENAME"_s},
                    CellCase{"cyrillic", u"Конечные ОЕФ"_s, u"КОНЕЧНЫЕОЕФ"_s},
                    CellCase{"mixed_script_ct", u"Cт"_s, u"C\u0422"_s},
                    CellCase{"empty", QString(), QString()},
                    // Full case mappings may grow: ß and the ﬁ ligature.
                    CellCase{"sharp_s", u"Stra\u00DFe"_s, u"STRASSE"_s},
                    CellCase{"fi_ligature", u"\uFB01t"_s, u"FIT"_s},
                    CellCase{"dotless_i", u"\u0131d"_s, u"ID"_s},
                    CellCase{"dotted_capital_i", u"\u0130d"_s, u"\u0130D"_s},
                    // Combining marks, white space of every kind and zero-width
                    // characters are no letters.
                    CellCase{"combining_acute", u"Ca\u0301q"_s, u"CAQ"_s},
                    CellCase{"spaces_of_other_kinds", u"End\u00A0R\u2007F\u202FU\u3000"_s, u"ENDRFU"_s},
                    CellCase{"zero_width", u"W\u200Bell\u2060"_s, u"WELL"_s},
                    CellCase{"separators_and_controls", u"\u001CA\u001F\u000B\u000C\u0085\u2028"_s, u"A"_s},
                    // Digits and letters of other scripts and planes stay.
                    CellCase{"fullwidth_letter_and_digit", u"\uFF21\uFF11"_s, u"\uFF21\uFF11"_s},
                    CellCase{"arabic_indic_digit", u"\u0661"_s, u"\u0661"_s},
                    CellCase{"superscript_two_and_half", u"x\u00B2\u00BD"_s, u"X\u00B2\u00BD"_s},
                    CellCase{"letter_outside_bmp", QString(QString::fromUcs4(U"\U00010428") + u"a"_s),
                             QString(QString::fromUcs4(U"\U00010400") + u"A"_s)},
                    // An emoji and lone surrogates are no letters.
                    CellCase{"emoji", QString(QString::fromUcs4(U"\U0001F600") + u"Cq"_s), u"CQ"_s},
                    CellCase{"lone_surrogates", QString(QChar(0xD800) + u"Cq"_s + QChar(0xDC00)), u"CQ"_s}));

} // namespace

namespace {

struct FormatCase {
    const char *name;
    QString text;
    QChar delimiter;
    // Empty when the text has no header; find_header then reports no program instead of a default
    // one.
    std::optional<ExportFormat> format;
};
VILORIS_PRINT_CASE_NAME(FormatCase)

class HeaderFormat : public testing::TestWithParam<FormatCase> {};

// The run archive records which instrument program wrote an export; the
// header line's marker tells it.
TEST_P(HeaderFormat, TheMarkerOfTheHeaderLineNamesTheProgram)
{
    ExportLines lines(GetParam().text);
    EXPECT_EQ(find_header(lines, GetParam().delimiter).format, GetParam().format);
}

// Fluor leads to the English format, Reporter to the 7500 and Лунка to the Russian one. In
// lunka_wins both Лунка and Fluor are present, so testing for Fluor first would give the wrong
// program. In earlier_candidate_line_ignored the format must come from the second line, although
// Reporter was met before it.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderFormat,
    testing::Values(FormatCase{"cfx_english", u"Well,Fluor,Target,Content,Sample,Cq,End RFU\n"_s, u',',
                               ExportFormat::Cfx96English},
                    FormatCase{"cfx_russian", u"Лунка\tФлуор\tМишень\tПроба\tCq\tКонечные ОЕФ\n"_s, u'\t',
                               ExportFormat::Cfx96Russian},
                    FormatCase{"abi7500",
                               u"Well,Sample Name,Target Name,Task,Reporter,Quencher,C\u0442,End RFU\n"_s,
                               u',', ExportFormat::Abi7500},
                    // Only the header line counts: a "Reporter" on an earlier candidate
                    // line that lacked fields does not make a CFX96 export a 7500's.
                    FormatCase{"earlier_candidate_line_ignored",
                               u"Reporter,Well,Sample\nWell,Fluor,Target,Content,Sample,Cq,End RFU\n"_s, u',',
                               ExportFormat::Cfx96English},
                    // "Лунка" marks the Russian program whatever else the line holds.
                    FormatCase{"lunka_wins", u"Лунка\tFluor\tМишень\tПроба\tCq\tКонечные ОЕФ\n"_s, u'\t',
                               ExportFormat::Cfx96Russian},
                    FormatCase{"no_header", u"Run started,CFX96\nA1,FAM,x\n"_s, u',', std::nullopt}));

// The names are compared letter for letter. The two CFX96 formats differ just in the language in
// brackets, so that part is what tells them apart for a reader.
TEST(ExportFormatName, NamesEachProgram)
{
    EXPECT_EQ(export_format_name(ExportFormat::Abi7500), u"Applied Biosystems 7500"_s);
    EXPECT_EQ(export_format_name(ExportFormat::Cfx96English), u"Bio-Rad CFX96 (English)"_s);
    EXPECT_EQ(export_format_name(ExportFormat::Cfx96Russian), u"Bio-Rad CFX96 (русский)"_s);
}

} // namespace
