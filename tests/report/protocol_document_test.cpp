// The two protocols as element lists, before anything is laid out: which
// pages, tables, rows and titles each run gives.

#include "report/protocol_writer.h"

#include "report_fixtures.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::C19_17;
using test::C19_2;
using test::C19_3;
using test::CES1_KEY;
using test::first_title;
using test::outline;
using test::row_texts;
using test::RunBuilder;
using test::SLCO_KEY;
using test::table_samples;
using test::tables_of;

// Both protocols get the same fixed operator and date. No assertion below looks at either value,
// so a change here should not alter an expected text.
const QString OPERATOR = u"Иванова И.И."_s;
const QString DATE = u"2024-03-05"_s;

// Builds the protocol that gathers the samples of a section into shared tables, up to 28 to a
// table.
ElementList all_samples(const RunBuilder &run)
{
    return build_result_document(run.state(), OPERATOR, DATE);
}
// Builds the protocol that gives each sample its own page within a section. Both helpers read the
// same run state, so one run can be fed to both and the results compared.
ElementList by_sample(const RunBuilder &run)
{
    return build_result_by_sample_document(run.state(), OPERATOR, DATE);
}

struct WidthCase {
    const char *name;
    int targets;
    // Width in points of each target column. It is compared exactly, which works because the
    // expected widths are whole numbers.
    double target_width;
};
VILORIS_PRINT_CASE_NAME(WidthCase)

class ProtocolColumnWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(ProtocolColumnWidths, AreFortyTwoMillimetresThenWholePoints)
{
    const QList<double> widths = protocol_column_widths(GetParam().targets);
    // One column for the sample name plus one for each target. This is an ASSERT because the lines
    // below index into the list.
    ASSERT_EQ(widths.size(), 1 + GetParam().targets);
    // The first column is 42 mm, about 119.06 pt, and is not rounded, hence the tolerance.
    EXPECT_NEAR(widths[0], 42 * 72 / 25.4, 1e-9);
    double total = widths[0];
    for (int i = 1; i < widths.size(); ++i) {
        EXPECT_EQ(widths[i], GetParam().target_width);
        total += widths[i];
    }
    // Rounding down is what keeps this true. With four targets, 119.06 + 4 * 97 = 507.06 pt fits
    // in 180 mm (510.24 pt), while columns of 98 pt would give 511.06 pt and overflow.
    EXPECT_LE(total, 180 * 72 / 25.4) << "never wider than the report width";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolColumnWidths,
                         testing::Values(
                             // 138 mm is 391.18 pt.
                             WidthCase{"one", 1, 391}, WidthCase{"two", 2, 195}, WidthCase{"three", 3, 130},
                             // 97.8 rounds down, not to the nearest point.
                             WidthCase{"four", 4, 97}),
                         test::CaseName());

struct SplitCase {
    const char *name;
    int samples;
    // Expected sample rows of each table, in page order. The entries must add up to samples,
    // because the expected names are generated from them.
    QList<int> table_sizes;
};
VILORIS_PRINT_CASE_NAME(SplitCase)

class AllSamplesSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(AllSamplesSplit, CutsTheSectionIntoTablesOfTwentyEight)
{
    RunBuilder run;
    run.target(SLCO_KEY).numbered_samples(GetParam().samples, SLCO_KEY, GenotypeCall::Allele1);
    const ElementList el = all_samples(run);

    QStringList expected_outline;
    QStringList all_names;
    // Runs on across tables and is not reset, so a second table continues the numbering. For 29
    // samples the first table expects S01 to S28 and the second S29.
    int next = 1;
    for (int size : GetParam().table_sizes) {
        // A break stands only between tables, never before the first or after the last.
        if (!expected_outline.isEmpty())
            expected_outline.append(u"break"_s);
        QStringList names;
        for (int i = 0; i < size; ++i, ++next)
            names.append(u"S%1"_s.arg(next, 2, 10, QChar(u'0')));
        // Each table, even a continuation with a single sample, is expected to have its own title
        // before it and footer after it.
        expected_outline << u"title"_s << u"table:"_s + names.join(u',') << u"footer"_s;
        all_names += names;
    }
    EXPECT_EQ(outline(el), expected_outline);

    for (const Table &table : tables_of(el)) {
        // The eight header rows repeat if a table runs over a page, so sample rows start at index
        // 8.
        EXPECT_EQ(table.repeat_rows, 8);
        EXPECT_EQ(row_texts(table.rows[5]), (QStringList{u"Образец"_s, u"Мишень"_s}));
        // The number of style commands does not depend on the number of sample rows: it is 11 for
        // a table of 28 and for a table of 1.
        EXPECT_EQ(table.style.size(), 11);
        // Dropping the name cell leaves the single target's result. Allele1 for this target must
        // print as TT.
        for (qsizetype r = 8; r < table.rows.size(); ++r)
            EXPECT_EQ(row_texts(table.rows[r]).mid(1), QStringList{u"TT"_s});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AllSamplesSplit,
                         testing::Values(
                             // 28 samples fill exactly one table: no empty second one.
                             SplitCase{"twenty_eight", 28, {28}},
                             // One more starts a new page with its own title and footer.
                             SplitCase{"twenty_nine", 29, {28, 1}}, SplitCase{"fifty_seven", 57, {28, 28, 1}},
                             SplitCase{"one", 1, {1}}),
                         test::CaseName());

TEST(AllSamplesDocument, OneTargetTableHasTwoColumns)
{
    RunBuilder run;
    run.target(CES1_KEY).calls(u"S1"_s, CES1_KEY, {u"CA"_s});
    const QList<Table> tables = tables_of(all_samples(run));
    ASSERT_EQ(tables.size(), 1);
    const Table &table = tables[0];
    // Eight header rows and one sample.
    ASSERT_EQ(table.rows.size(), 9);
    // Header rows are padded to the full column count too, so a row with one text still carries an
    // empty second cell, as row 2 shows below.
    for (const TableRow &row : table.rows)
        EXPECT_EQ(row.size(), 2);
    EXPECT_EQ(table.column_widths.size(), 2);
    EXPECT_EQ(table.column_widths[1], 391);
    EXPECT_EQ(row_texts(table.rows[2]),
              (QStringList{u"Контроль качества ПЦР пройден по Мишени: CES1 c(-33)a"_s, QString()}));
    EXPECT_EQ(row_texts(table.rows[8]), (QStringList{u"S1"_s, u"CA"_s}));
}

TEST(AllSamplesDocument, FourVkorcTargetsInSetOrder)
{
    RunBuilder run;
    // Added in reverse to show that the set's order, not the run's, decides.
    for (const QString &target : {u"CYP4F2*3"_s, u"VKORC1*2"_s, u"CYP2C9*3"_s, u"CYP2C9*2"_s})
        run.target(target);
    // Only two of the four targets get a call for P1. The other two passed, so they keep their
    // columns and must read "не исследовалось" rather than stay blank.
    run.calls(u"P1"_s, u"VKORC1*2"_s, {u"*1/*2(GA)"_s}).calls(u"P1"_s, u"CYP4F2*3"_s, {u"*3/*3(AA)"_s});
    const QList<Table> tables = tables_of(all_samples(run));
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(row_texts(tables[0].rows[6]),
              (QStringList{QString(), u"CYP2C9*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s, u"CYP4F2*3"_s}));
    EXPECT_EQ(
        row_texts(tables[0].rows[8]),
        (QStringList{u"P1"_s, u"не исследовалось"_s, u"не исследовалось"_s, u"*1/*2(GA)"_s, u"*3/*3(AA)"_s}));
    EXPECT_EQ(tables[0].column_widths.mid(1), (QList<double>{97, 97, 97, 97}));
    EXPECT_EQ(tables[0].style[0].to, (CellAddress{4, 0}));
}

TEST(AllSamplesDocument, TitleFollowsWhichCyp2c19TargetsPassed)
{
    RunBuilder single;
    // Failing on QC and failing on load both keep a target out of the title. With one target left,
    // the wording also changes to the singular.
    single.target(C19_2, TARGET_FAILED_ON_QC).target(C19_3).target(C19_17, TARGET_FAILED_ON_LOAD);
    EXPECT_EQ(first_title(all_samples(single)),
              u"анализа аллельного варианта <i>CYP2C19*3</i> в гене человека <i>CYP2C19</i>"_s);

    RunBuilder many;
    many.target(C19_2).target(C19_3).target(C19_17);
    EXPECT_EQ(first_title(all_samples(many)),
              u"анализа аллельных вариантов <i>CYP2C19*2, CYP2C19*3, CYP2C19*17</i> в гене человека "
              u"<i>CYP2C19</i>"_s);
}

TEST(AllSamplesDocument, F2F5TitleFollowsWhichGenesPassed)
{
    const QString f2 = u"F2G97A"_s;
    const QString f5 = u"F5G1601A"_s;
    RunBuilder only_f5;
    // Both genes share one title, so a failed one must disappear together with its gene name,
    // leaving the singular form for the other.
    only_f5.target(f2, TARGET_FAILED_ON_QC).target(f5);
    EXPECT_EQ(first_title(all_samples(only_f5)),
              u"анализа полиморфизма <i>G1601A</i> в гене человека <i>F5</i>"_s);
    RunBuilder only_f2;
    only_f2.target(f2).target(f5, TARGET_FAILED_ON_QC);
    EXPECT_EQ(first_title(all_samples(only_f2)),
              u"анализа полиморфизма <i>G97A</i> в гене человека <i>F2</i>"_s);
    RunBuilder both;
    both.target(f2).target(f5);
    // Unlike the CYP2C19 title, which lists its variants and names the gene once, each
    // polymorphism here is paired with its own gene.
    EXPECT_EQ(first_title(all_samples(both)),
              u"анализа полиморфизмов <i>G97A</i> в гене человека <i>F2</i> и <i>G1601A</i> в гене человека "
              u"<i>F5</i>"_s);
}

// A section without test samples still prints its title, the header rows and
// the footer, and the next section follows after one page break.
TEST(AllSamplesDocument, SectionWithoutSamplesKeepsItsHeaderTable)
{
    RunBuilder run;
    // S1 has a call for SLCO only, so it must not turn up as an unexamined row in the CYP2C19
    // section.
    run.target(C19_2).target(SLCO_KEY).calls(u"S1"_s, SLCO_KEY, {u"CC"_s});
    const ElementList el = all_samples(run);
    EXPECT_EQ(outline(el), (QStringList{u"title"_s, u"table:"_s, u"footer"_s, u"break"_s, u"title"_s,
                                        u"table:S1"_s, u"footer"_s}));
    EXPECT_EQ(tables_of(el)[0].rows.size(), 8);
}

// A loaded set with no passing target leaves no trace: no title, no page
// break; the next section opens the document.
TEST(AllSamplesDocument, SetWithoutPassingTargetLeavesNoPage)
{
    RunBuilder run;
    // S1 has a call for the failed C19_2 as well, which shows that results alone do not bring a
    // section back: a passing target is needed.
    run.target(C19_2, TARGET_FAILED_ON_QC)
        .target(CES1_KEY, TARGET_FAILED_ON_LOAD)
        .target(SLCO_KEY)
        .calls(u"S1"_s, C19_2, {u"*1/*1(GG)"_s})
        .calls(u"S1"_s, SLCO_KEY, {u"TC"_s});
    const ElementList el = all_samples(run);
    EXPECT_EQ(outline(el), (QStringList{u"title"_s, u"table:S1"_s, u"footer"_s}));
    EXPECT_EQ(first_title(el), u"анализа полиморфизма <i>\u0441.521T>C</i> в гене человека <i>SLCO1B1</i>"_s);
}

// Sample cells are plain text, never mark-up: a name with <, > or & prints as
// typed.
TEST(AllSamplesDocument, SampleRowsArePlainText)
{
    RunBuilder run;
    run.target(SLCO_KEY).calls(u"<i>A&B</i>"_s, SLCO_KEY, {u"TT"_s});
    // The table is copied out because the list is a temporary; a reference to its element would
    // dangle after this statement.
    const Table table = tables_of(all_samples(run))[0];
    ASSERT_EQ(table.rows.size(), 9);
    for (const TableCell &cell : table.rows[8])
        EXPECT_TRUE(std::holds_alternative<QString>(cell));
    EXPECT_EQ(std::get<QString>(table.rows[8][0]), u"<i>A&B</i>"_s);
}

// The example run: two samples examined for the three CYP2C19 targets and
// SLCO give four pages, section by section, sample by sample.
TEST(BySampleDocument, OnePagePerSectionAndSample)
{
    RunBuilder run;
    run.target(C19_2).target(C19_3).target(C19_17).target(SLCO_KEY);
    // П-2 is added before П-1, yet the pages below expect П-1 first in each section, so the order
    // of adding does not decide the page order.
    for (const QString &sample : {u"П-2"_s, u"П-1"_s}) {
        run.calls(sample, C19_2, {u"*1/*1(GG)"_s});
        run.calls(sample, C19_3, {u"*1/*1(GG)"_s});
        run.calls(sample, C19_17, {u"*1/*1(CC)"_s});
        run.calls(sample, SLCO_KEY, {u"TT"_s});
    }
    const ElementList el = by_sample(run);
    EXPECT_EQ(outline(el), (QStringList{u"title"_s, u"table:П-1"_s, u"footer"_s, u"break"_s, u"title"_s,
                                        u"table:П-2"_s, u"footer"_s, u"break"_s, u"title"_s, u"table:П-1"_s,
                                        u"footer"_s, u"break"_s, u"title"_s, u"table:П-2"_s, u"footer"_s}));
    const QList<Table> tables = tables_of(el);
    ASSERT_EQ(tables.size(), 4);
    for (const Table &table : tables) {
        EXPECT_EQ(table.rows.size(), 9);
        EXPECT_EQ(table.repeat_rows, 8);
    }
    // The first two pages belong to CYP2C19, with a name and three targets, and the last two to
    // SLCO, with a name and one target.
    EXPECT_EQ(tables[0].rows[8].size(), 4);
    EXPECT_EQ(tables[2].rows[8].size(), 2);
}

// Sets without test samples contribute no page and no break, so the document
// never starts with an empty page.
TEST(BySampleDocument, NoBreakBeforeTheFirstPage)
{
    RunBuilder run;
    // The set with a sample stands between two sets without one, so a stray break on either side
    // of its page would show in the outline.
    run.target(C19_2).target(CES1_KEY).target(SLCO_KEY).calls(u"S1"_s, CES1_KEY, {u"AA"_s});
    const ElementList el = by_sample(run);
    EXPECT_EQ(outline(el), (QStringList{u"title"_s, u"table:S1"_s, u"footer"_s}));
    EXPECT_TRUE(std::holds_alternative<Paragraph>(el.first()));
}

TEST(BySampleDocument, SampleRowReadsAsInTheAllSamplesProtocol)
{
    RunBuilder run;
    // X has two calls for C19_2 that disagree, GA and GG, so its result becomes "определить
    // нельзя". X and Y each lack the other's target, so both rows also contain an unexamined cell.
    run.target(C19_2)
        .target(C19_17)
        .calls(u"X"_s, C19_2, {u"*1/*2(GA)"_s, u"*1/*1(GG)"_s})
        .calls(u"Y"_s, C19_17, {u"*1/*17(CT)"_s});
    const QList<Table> together = tables_of(all_samples(run));
    const QList<Table> apart = tables_of(by_sample(run));
    ASSERT_EQ(together.size(), 1);
    ASSERT_EQ(apart.size(), 2);
    // A page for one sample always has its row at index 8. In the shared table X is at 8 and Y
    // follows at 9.
    EXPECT_EQ(row_texts(apart[0].rows[8]), row_texts(together[0].rows[8]));
    EXPECT_EQ(row_texts(apart[1].rows[8]), row_texts(together[0].rows[9]));
    // Pins the actual text, since the comparisons above would also hold if both protocols were
    // wrong in the same way.
    EXPECT_EQ(row_texts(apart[0].rows[8]),
              (QStringList{u"X"_s, u"определить нельзя"_s, u"не исследовалось"_s}));
}

// Controls are never test samples: a run of controls only gives the
// per-sample protocol nothing to print, and the all-samples protocol its
// header tables only.
TEST(BySampleDocument, OnlyControlsGiveAnEmptyDocument)
{
    RunBuilder run;
    run.target(SLCO_KEY);
    // Each control gets a real TT call, so its absence from the output comes from being a control,
    // not from having no result.
    for (const QString &control : {u"PKO-1"_s, u"PKO-2"_s, u"PKO-3"_s, u"NTC"_s})
        run.control(control, SLCO_KEY, {u"TT"_s});
    EXPECT_TRUE(by_sample(run).isEmpty());
    EXPECT_EQ(outline(all_samples(run)), (QStringList{u"title"_s, u"table:"_s, u"footer"_s}));
}

} // namespace
} // namespace viloris
