/*
 * Checks the report's building blocks as data, before they are laid out: the title block, the
 * eight header rows, the merge commands for one target and the footer. The title cases compare
 * exact mark-up, and read_markup or markup_plain_text turns mark-up into printed text where the
 * tests ask what reaches the page. The header rows are examined twice, first as the short string
 * rows of get_data_header, then as the filled-out paragraph cells that draw_table_header appends.
 * Each test builds its own input, so they can run in any order.
 */
#include "report/page_elements.h"

#include "report/markup_text.h"
#include "report_fixtures.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::cell_text;
using test::row_texts;

// One call of draw_title and the text it must choose. The title is mark-up with its tags, not the
// printed text, and the targets are keys that need not appear in it as they stand: F2G97A comes
// out as G97A.
struct TitleCase {
    const char *name;
    QString research_set;
    QStringList targets;
    QString title;
};
VILORIS_PRINT_CASE_NAME(TitleCase)

class DrawTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(DrawTitle, AppendsTheTitleBlockWithTheChosenText)
{
    ElementList el;
    draw_title(el, GetParam().research_set, GetParam().targets);
    // Stops the test here on a wrong count, because the lines below index up to el[3]. The list
    // started empty, so the title block is elements 0 to 3.
    ASSERT_EQ(el.size(), 4);
    EXPECT_EQ(std::get<Paragraph>(el[0]), (Paragraph{u"Протокол"_s, ParagraphStyle::Title}));
    // Spaces are given in millimetres and stored in points: 2 mm is 2 * 72 / 25.4, about 5.67 pt,
    // and the 10 mm below the title about 28.35 pt.
    EXPECT_NEAR(std::get<VerticalSpace>(el[1]).points, 2 * 72 / 25.4, 1e-9);
    EXPECT_EQ(std::get<Paragraph>(el[2]).markup, GetParam().title);
    EXPECT_EQ(std::get<Paragraph>(el[2]).style, ParagraphStyle::Title);
    EXPECT_NEAR(std::get<VerticalSpace>(el[3]).points, 10 * 72 / 25.4, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawTitle,
    testing::Values(
        // All three CYP2C19 targets: "MANY", names joined with ", ".
        TitleCase{"cyp2c19_many",
                  u"CYP2C19"_s,
                  {u"CYP2C19*2"_s, u"CYP2C19*3"_s, u"CYP2C19*17"_s},
                  u"анализа аллельных вариантов <i>CYP2C19*2, CYP2C19*3, CYP2C19*17</i> в гене человека "
                  u"<i>CYP2C19</i>"_s},
        // Two CYP2C19 targets are already "MANY".
        TitleCase{
            "cyp2c19_two",
            u"CYP2C19"_s,
            {u"CYP2C19*2"_s, u"CYP2C19*17"_s},
            u"анализа аллельных вариантов <i>CYP2C19*2, CYP2C19*17</i> в гене человека <i>CYP2C19</i>"_s},
        // One CYP2C19 target: "SINGLE" with its display name.
        TitleCase{"cyp2c19_single",
                  u"CYP2C19"_s,
                  {u"CYP2C19*17"_s},
                  u"анализа аллельного варианта <i>CYP2C19*17</i> в гене человека <i>CYP2C19</i>"_s},
        // CES1 has one fixed text; its "c" is Latin.
        TitleCase{"ces1",
                  u"CES1"_s,
                  {u"CES1\u042133\u0410"_s},
                  u"анализа полиморфизма <i>c(-33)a</i> в гене человека <i>CES1</i>"_s},
        // Both F2F5 genes pass.
        TitleCase{
            "f2f5_both",
            u"F2F5"_s,
            {u"F2G97A"_s, u"F5G1601A"_s},
            u"анализа полиморфизмов <i>G97A</i> в гене человека <i>F2</i> и <i>G1601A</i> в гене человека "
            u"<i>F5</i>"_s},
        // Only F2 passes.
        TitleCase{"f2_only",
                  u"F2F5"_s,
                  {u"F2G97A"_s},
                  u"анализа полиморфизма <i>G97A</i> в гене человека <i>F2</i>"_s},
        // Only F5 passes.
        TitleCase{"f5_only",
                  u"F2F5"_s,
                  {u"F5G1601A"_s},
                  u"анализа полиморфизма <i>G1601A</i> в гене человека <i>F5</i>"_s},
        // One VKORC target: "SINGLE" with its gene.
        TitleCase{"vkorc_single",
                  u"VKORC"_s,
                  {u"VKORC1*2"_s},
                  u"анализа аллельного варианта <i>VKORC1*2</i> в гене человека <i>VKORC1</i>"_s},
        // Two targets of two genes: "MANY", genes in target order.
        TitleCase{
            "vkorc_two_genes",
            u"VKORC"_s,
            {u"CYP2C9*2"_s, u"VKORC1*2"_s},
            u"анализа аллельных вариантов <i>CYP2C9*2, VKORC1*2</i> в генах человека <i>CYP2C9, VKORC1</i>"_s},
        // All four: CYP2C9 is named once although two of its variants pass.
        TitleCase{
            "vkorc_all_four",
            u"VKORC"_s,
            {u"CYP2C9*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s, u"CYP4F2*3"_s},
            u"анализа аллельных вариантов <i>CYP2C9*2, CYP2C9*3, VKORC1*2, CYP4F2*3</i> в генах человека "
            u"<i>CYP2C9, VKORC1, CYP4F2</i>"_s},
        // Two variants of one gene: "в гене", not "в генах".
        TitleCase{"vkorc_one_gene_two_variants",
                  u"VKORC"_s,
                  {u"CYP2C9*2"_s, u"CYP2C9*3"_s},
                  u"анализа аллельных вариантов <i>CYP2C9*2, CYP2C9*3</i> в гене человека <i>CYP2C9</i>"_s},
        // SLCO: Cyrillic "с" (U+0441) and a bare ">".
        TitleCase{"slco",
                  u"SLCO"_s,
                  {u"SLCO1B1T521C"_s},
                  u"анализа полиморфизма <i>\u0441.521T>C</i> в гене человека <i>SLCO1B1</i>"_s}),
    test::CaseName());

TEST(DrawTitle, SlcoVariantPrintsInItalicsWithAVisibleGreaterThan)
{
    ElementList el;
    draw_title(el, u"SLCO"_s, {u"SLCO1B1T521C"_s});
    const QList<MarkupRun> runs = read_markup(std::get<Paragraph>(el[2]).markup);
    // Run 0 is the regular text before the first italic tag, so the variant is run 1 and at least
    // two runs must exist before it is read.
    ASSERT_GE(runs.size(), 2);
    EXPECT_EQ(runs[1].text, u"\u0441.521T>C"_s);
    EXPECT_TRUE(runs[1].italic);
    // A Latin "c" is 0x0063 and looks the same in print, so the code point is compared as a
    // number.
    EXPECT_EQ(runs[1].text[0].unicode(), 0x0441);
}

TEST(GetDataHeader, GivesTheEightRowsForOneTarget)
{
    const QList<QStringList> rows = get_data_header(u"Иванова"_s, u"2024-03-05"_s, {u"CES1\u042133\u0410"_s});
    const QList<QStringList> expected = {
        {u"Оператор :"_s, u"Иванова"_s},
        {u"Дата исследования :"_s, u"2024-03-05"_s},
        // The display name, not the canonical key.
        {u"Контроль качества ПЦР пройден по Мишени: CES1 c(-33)a"_s, QString()},
        {QString(), QString()},
        {u" <br />Результаты исследования:"_s, QString()},
        {u"Образец"_s, u"Мишень"_s},
        {QString(), u"CES1 c(-33)a"_s},
        {QString(), u"Определяемый генотип"_s},
    };
    // QString compares null and empty strings as equal, so this does not tell which of the two a
    // blank cell holds.
    EXPECT_EQ(rows, expected);
}

TEST(GetDataHeader, OnlyTheTargetRowIsFullWidthBeforeFilling)
{
    // Four targets make the rows differ in length: the target row has 1 + 4 = 5 cells, the others
    // 2. With one target all eight rows would have two.
    const QStringList vkorc = {u"CYP2C9*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s, u"CYP4F2*3"_s};
    const QList<QStringList> rows = get_data_header(u"o"_s, u"d"_s, vkorc);
    ASSERT_EQ(rows.size(), 8);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(rows[r].size(), r == 6 ? 5 : 2) << "row " << r;
    // The blank first cell lies under "Образец", which is merged over rows 5 to 7.
    EXPECT_EQ(rows[6], (QStringList{QString(), u"CYP2C9*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s, u"CYP4F2*3"_s}));
    EXPECT_EQ(rows[2][0],
              u"Контроль качества ПЦР пройден по Мишени: CYP2C9*2, CYP2C9*3, VKORC1*2, CYP4F2*3"_s);
}

// The header cells are mark-up: an operator name or date with mark-up
// characters must reach the page as typed, not as tags.
TEST(GetDataHeader, OperatorAndDatePrintAsTyped)
{
    // The tags are what reading back can catch: left unescaped, <b> would vanish and the date's
    // <br /> would become a line break.
    const QString operator_name = u"Иванова <b>И.И.</b> & \"лаб\""_s;
    const QString date = u"2024-03-05 <br />"_s;
    const QList<QStringList> rows = get_data_header(operator_name, date, {u"SLCO1B1T521C"_s});
    EXPECT_EQ(markup_plain_text(rows[0][1]), operator_name);
    EXPECT_EQ(markup_plain_text(rows[1][1]), date);
    // Pins the escaped form itself, since a bare "&" before a space would read back correctly even
    // if it had not been escaped.
    EXPECT_EQ(rows[0][1], u"Иванова &lt;b&gt;И.И.&lt;/b&gt; &amp; &quot;лаб&quot;"_s);
}

// The parameter is the number of targets, taken from the front of a list of four.
class DrawTableHeader : public testing::TestWithParam<int> {};

TEST_P(DrawTableHeader, FillsEveryRowToOnePlusNHeaderCellParagraphs)
{
    const QStringList all = {u"CYP2C9*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s, u"CYP4F2*3"_s};
    const QStringList targets = all.mid(0, GetParam());
    // A row already in the list shifts the header by one: header row r is data[r + 1], which is
    // why the messages below print r - 1.
    QList<TableRow> data = {TableRow{u"kept"_s}};
    draw_table_header(data, u"Оператор"_s, u"2018-10-10"_s, targets);

    ASSERT_EQ(data.size(), 9) << "appends to the caller's rows";
    EXPECT_EQ(cell_text(data[0][0]), u"kept"_s);
    for (int r = 1; r < 9; ++r) {
        ASSERT_EQ(data[r].size(), 1 + targets.size()) << "row " << r - 1;
        for (const TableCell &cell : data[r]) {
            // Blank filler cells must be paragraphs too. The assertion comes first because
            // std::get throws on a cell of another kind.
            ASSERT_TRUE(std::holds_alternative<Paragraph>(cell)) << "row " << r - 1;
            EXPECT_EQ(std::get<Paragraph>(cell).style, ParagraphStyle::HeaderCell);
        }
    }
    QStringList operator_row = {u"Оператор :"_s, u"Оператор"_s};
    QStringList genotype_row = {QString(), u"Определяемый генотип"_s};
    // Fills the expected rows up to the table's width: nothing is added for one target, three
    // blanks for four, giving 5 cells.
    while (operator_row.size() < 1 + targets.size()) {
        operator_row.append(QString());
        genotype_row.append(QString());
    }
    EXPECT_EQ(row_texts(data[1]), operator_row);
    EXPECT_EQ(row_texts(data[8]), genotype_row);
    // Comparing with the keys works because these four are also their own display names; a CES1
    // key would not match its column heading.
    EXPECT_EQ(row_texts(data[7]).mid(1), targets);
}

// Without a name generator the cases are numbered from 0, so case 0 has one target and case 3 has
// four.
INSTANTIATE_TEST_SUITE_P(OneToFourTargets, DrawTableHeader, testing::Values(1, 2, 3, 4));

// With one target the operator, date and heading merges cover one cell each.
TEST(GetDataTableStyle, OneTargetMergesCoverSingleCells)
{
    const QList<TableStyleCommand> style = get_data_table_style(1, u"calibri"_s);
    ASSERT_EQ(style.size(), 11);
    // These merges run from column 1 to the last target column. With one target that is column 1
    // itself, so both ends must be the same cell.
    for (int i : {0, 1, 7, 8}) {
        EXPECT_EQ(style[i].op, TableStyleOp::Span) << i;
        EXPECT_EQ(style[i].from, style[i].to) << i;
        EXPECT_EQ(style[i].from.column, 1) << i;
    }
    // The address is column first: column 1, row 2. A whole-row merge still ends at the last
    // target column, here one past the sample column.
    EXPECT_EQ(style[2].to, (CellAddress{1, 2}));
}

TEST(DrawFooter, AppendsTheSpaceAndTheFooterParagraph)
{
    // The page break already in the list shows that the footer is appended: 1 + 2 = 3 elements,
    // with the space at index 1 and the paragraph at index 2.
    ElementList el = {PageBreak{}};
    draw_footer(el);
    ASSERT_EQ(el.size(), 3);
    EXPECT_NEAR(std::get<VerticalSpace>(el[1]).points, 5 * 72 / 25.4, 1e-9);
    EXPECT_EQ(
        std::get<Paragraph>(el[2]),
        (Paragraph{u"Если в образцах ОКВ (отрицательный контрольный образец выделения) определен генотип, то "
                   u"результаты генотипирования исследуемых образцов недействительны из-за контаминации ОКВ, "
                   u"произошедшей во время выделения ДНК."_s,
                   ParagraphStyle::Footer}));
}

} // namespace
} // namespace viloris
