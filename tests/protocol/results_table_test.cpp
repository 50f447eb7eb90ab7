#include "protocol/results_table.h"

#include "protocol/protocol_model.h"
#include "run_builder.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace viloris {

inline void PrintTo(const ResultsCell &cell, std::ostream *os)
{
    *os << '"' << cell.text.toStdString() << "\" class ";
    if (cell.call_class)
        *os << int(*cell.call_class);
    else
        *os << "none";
}

namespace {

using namespace Qt::Literals::StringLiterals;
using test::C19_17;
using test::C19_2;
using test::C19_3;
using test::CES1_KEY;
using test::RunBuilder;
using test::SLCO_KEY;

const QString NO_CALL = u"\u041D/\u041E"_s;

// The state as the load leaves it once control analysis passed the run.
RunState passed(const RunBuilder &run)
{
    RunState state = run.state();
    state.LAST_ERROR = SUCCESS;
    return state;
}

QStringList sample_order(const ResultsSection &section)
{
    QStringList names;
    for (const ResultsRow &row : section.rows)
        names.append(row.sample);
    return names;
}

QStringList column_targets(const ResultsSection &section)
{
    QStringList targets;
    for (const ResultsColumn &column : section.columns)
        targets.append(column.target);
    return targets;
}

// Every loaded target is a column, whatever its status, in the set's order;
// only a passing one of a passing run is reported. A set whose every target
// failed still has its table, where the protocol has no section.
TEST(ResultsTable, HasEveryLoadedTargetInSetOrderAndReportsOnlyPassingOnes)
{
    RunBuilder run;
    run.target(SLCO_KEY, TARGET_FAILED_ON_QC)
        .target(C19_17, TARGET_FAILED_ON_LOAD)
        .target(C19_2)
        .target(C19_3, TARGET_FAILED_ON_QC)
        .calls(u"S1"_s, C19_2, {u"*1/*1(GG)"_s});
    const QList<ResultsSection> sections = results_table(passed(run));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].research_set, u"CYP2C19"_s);
    const QList<ResultsColumn> expected = {
        {C19_2, u"CYP2C19*2"_s, TARGET_SUCCESS, true},
        {C19_3, u"CYP2C19*3"_s, TARGET_FAILED_ON_QC, false},
        {C19_17, u"CYP2C19*17"_s, TARGET_FAILED_ON_LOAD, false},
    };
    EXPECT_EQ(sections[0].columns, expected);
    EXPECT_EQ(sections[1].research_set, u"SLCO"_s);
    EXPECT_EQ(sections[1].columns,
              (QList<ResultsColumn>{{SLCO_KEY, u"SLCO1B1 T521C"_s, TARGET_FAILED_ON_QC, false}}));
    EXPECT_TRUE(sections[1].rows.isEmpty());
    EXPECT_EQ(protocol_sections(passed(run)).size(), 1);
}

// The targets a set has but the export did not hold are no columns; the
// CES1 display name differs from its key.
TEST(ResultsTable, LeavesOutTargetsTheExportDidNotHold)
{
    RunBuilder run;
    run.target(C19_17).target(CES1_KEY);
    const QList<ResultsSection> sections = results_table(passed(run));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(column_targets(sections[0]), QStringList{C19_17});
    EXPECT_EQ(sections[1].columns.value(0).name, u"CES1 c(-33)a"_s);
}

// A passing status of a run that did not pass prints nothing either.
TEST(ResultsTable, ReportsNothingOfARunThatDidNotPass)
{
    RunBuilder run;
    run.target(C19_2).calls(u"S1"_s, C19_2, {u"*1/*1(GG)"_s});
    RunState state = run.state();
    state.LAST_ERROR = QC_SAMPLE_ALL_TARGET_ERROR;
    const QList<ResultsSection> sections = results_table(state);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_FALSE(sections[0].columns.value(0).reportable);
    EXPECT_EQ(sections[0].columns.value(0).status, TARGET_SUCCESS);
}

struct CellCase {
    const char *name;
    TargetStatus status;
    QStringList calls; // empty: the sample has no well for the target
    ResultsCell expected;
};
VILORIS_PRINT_CASE_NAME(CellCase)

class ResultsTableCell : public testing::TestWithParam<CellCase> {};

// The sample "S" has a well for *17 in every case, so that it has a row even
// where it has none for *2, the target the case is about.
TEST_P(ResultsTableCell, ReadsAsTheProtocolAndCarriesTheCallClass)
{
    const CellCase &c = GetParam();
    RunBuilder run;
    run.target(C19_2, c.status).target(C19_17).calls(u"S"_s, C19_17, {u"*1/*1(CC)"_s});
    if (!c.calls.isEmpty())
        run.calls(u"S"_s, C19_2, c.calls);
    const RunState state = passed(run);
    const QList<ResultsSection> sections = results_table(state);
    ASSERT_EQ(sections.size(), 1);
    ASSERT_EQ(sections[0].rows.size(), 1);
    const ResultsCell &cell = sections[0].rows[0].cells.value(0);
    EXPECT_EQ(cell, c.expected);
    EXPECT_EQ(cell.text, protocol_cell_text(state.total_sample_dict.at(u"S"_s), C19_2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsTableCell,
    testing::Values(
        // One well: its call and class.
        CellCase{"one_well", TARGET_SUCCESS, {u"*1/*2(GA)"_s}, {u"*1/*2(GA)"_s, GenotypeCall::Heterozygote}},
        // Agreeing replicates.
        CellCase{"agreeing_wells",
                 TARGET_SUCCESS,
                 {u"*2/*2(AA)"_s, u"*2/*2(AA)"_s},
                 {u"*2/*2(AA)"_s, GenotypeCall::Allele2}},
        // Disagreeing wells print "определить нельзя" and are coloured as
        // the no-call they print as.
        CellCase{"disagreeing_wells",
                 TARGET_SUCCESS,
                 {u"*1/*1(GG)"_s, u"*1/*2(GA)"_s},
                 {u"определить нельзя"_s, GenotypeCall::NoCall}},
        // A no-call keeps its class.
        CellCase{"no_call", TARGET_SUCCESS, {NO_CALL}, {u"определить нельзя"_s, GenotypeCall::NoCall}},
        // No well for the target: not examined, no colour.
        CellCase{"no_well", TARGET_SUCCESS, {}, {u"не исследовалось"_s, std::nullopt}},
        // A target that failed quality control or failed on load still
        // shows the sample's call.
        CellCase{
            "failed_on_qc", TARGET_FAILED_ON_QC, {u"*1/*1(GG)"_s}, {u"*1/*1(GG)"_s, GenotypeCall::Allele1}},
        CellCase{"failed_on_load",
                 TARGET_FAILED_ON_LOAD,
                 {u"*1/*2(GA)"_s},
                 {u"*1/*2(GA)"_s, GenotypeCall::Heterozygote}}),
    test::CaseName());

// The rows are the samples with a well for any column, failed ones
// included, in code-point order; a sample of another set only is not one.
TEST(ResultsTable, ListsSamplesOfAnyColumnInCodePointOrder)
{
    RunBuilder run;
    run.target(C19_2).target(C19_3, TARGET_FAILED_ON_QC).target(SLCO_KEY);
    for (const QString &name : {u"b"_s, u"Я"_s, u"10"_s, u"\U0001D400"_s, u"B"_s, u"2"_s})
        run.calls(name, C19_2, {u"*1/*1(GG)"_s});
    // Only the failed target: a row here, none in the protocol.
    run.calls(u"Only *3"_s, C19_3, {u"*1/*3(GA)"_s});
    // Only the other set.
    run.calls(u"SLCO only"_s, SLCO_KEY, {u"TT"_s});
    run.control(u"PKO-1"_s, C19_2, {u"*1/*1(GG)"_s});

    const QList<ResultsSection> sections = results_table(passed(run));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sample_order(sections[0]),
              (QStringList{u"10"_s, u"2"_s, u"B"_s, u"Only *3"_s, u"b"_s, u"Я"_s, u"\U0001D400"_s}));
    EXPECT_EQ(sample_order(sections[1]), QStringList{u"SLCO only"_s});
}

// For the columns the protocol prints, the table holds exactly the
// protocol's rows; the protocol's samples are the table's, less those of
// failed targets only.
TEST(ResultsTable, PassingColumnsHoldTheProtocolRows)
{
    RunBuilder run;
    run.target(C19_2)
        .target(C19_3, TARGET_FAILED_ON_QC)
        .target(C19_17)
        .calls(u"A"_s, C19_2, {u"*1/*2(GA)"_s})
        .calls(u"B"_s, C19_3, {u"*1/*1(GG)"_s})
        .calls(u"C"_s, C19_2, {u"*1/*1(GG)"_s, NO_CALL})
        .calls(u"C"_s, C19_17, {u"*17/*17(TT)"_s});
    const RunState state = passed(run);
    const QList<ProtocolSection> protocol = protocol_sections(state);
    const QList<ResultsSection> table = results_table(state);
    ASSERT_EQ(protocol.size(), 1);
    ASSERT_EQ(table.size(), 1);

    QList<QStringList> reported;
    for (const ResultsRow &row : table[0].rows) {
        QStringList cells = {row.sample};
        bool any_reported_well = false;
        for (qsizetype c = 0; c < table[0].columns.size(); ++c) {
            if (!table[0].columns[c].reportable)
                continue;
            cells.append(row.cells[c].text);
            any_reported_well = any_reported_well || row.cells[c].call_class.has_value();
        }
        if (any_reported_well)
            reported.append(cells);
    }
    EXPECT_EQ(reported, protocol[0].rows);
    EXPECT_EQ(sample_order(table[0]), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
}

// A load that stopped before genotyping has targets but no calls.
TEST(ResultsTable, HasNoRowsWithoutCalls)
{
    RunBuilder run;
    run.target(C19_2).target(SLCO_KEY);
    RunState state = run.state();
    state.LAST_ERROR = WRONG_CQ_READED_ERROR;
    for (const ResultsSection &section : results_table(state))
        EXPECT_TRUE(section.rows.isEmpty()) << section.research_set.toStdString();
}

} // namespace
} // namespace viloris
