#include "protocol/protocol_model.h"

#include "run_builder.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::C19_17;
using test::C19_2;
using test::C19_3;
using test::CES1_KEY;
using test::RunBuilder;
using test::SLCO_KEY;

const QString NO_CALL = u"\u041D/\u041E"_s;

struct CellCase {
    const char *name;
    std::map<QString, QStringList> calls;
    QString expected;
};
VILORIS_PRINT_CASE_NAME(CellCase)

class ProtocolCellText : public testing::TestWithParam<CellCase> {};

TEST_P(ProtocolCellText, FollowsTheCellRule)
{
    TargetCallLists calls;
    for (const auto &[target, texts] : GetParam().calls)
        calls[target] = test_calls::calls_of(target, texts);
    EXPECT_EQ(protocol_cell_text(calls, C19_2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolCellText,
    testing::Values(
        // One well: its call.
        CellCase{"one_call", {{C19_2, {u"*1/*2(GA)"_s}}}, u"*1/*2(GA)"_s},
        // Replicates that agree: the call.
        CellCase{"agreeing_calls", {{C19_2, {u"*1/*2(GA)"_s, u"*1/*2(GA)"_s}}}, u"*1/*2(GA)"_s},
        // Replicates that disagree: no genotype can be reported.
        CellCase{"differing_calls", {{C19_2, {u"*1/*1(GG)"_s, u"*1/*2(GA)"_s}}}, u"определить нельзя"_s},
        // A no-call, alone or agreed by all wells.
        CellCase{"single_no_call", {{C19_2, {NO_CALL}}}, u"определить нельзя"_s},
        CellCase{"all_no_calls", {{C19_2, {NO_CALL, NO_CALL}}}, u"определить нельзя"_s},
        // A no-call beside a genotype is a disagreement.
        CellCase{"no_call_and_genotype", {{C19_2, {u"*1/*1(GG)"_s, NO_CALL}}}, u"определить нельзя"_s},
        // No entry for the target: not examined.
        CellCase{"no_entry", {{C19_3, {u"*1/*1(GG)"_s}}}, u"не исследовалось"_s},
        CellCase{"no_targets_at_all", {}, u"не исследовалось"_s}),
    test::CaseName());

QStringList section_sets(const QList<ProtocolSection> &sections)
{
    QStringList sets;
    for (const ProtocolSection &section : sections)
        sets.append(section.research_set);
    return sets;
}

TEST(ProtocolSections, FollowTheSetOrderWhateverTheRunOrder)
{
    RunBuilder run;
    run.target(SLCO_KEY).target(u"F5G1601A"_s).target(CES1_KEY).target(C19_17);
    EXPECT_EQ(section_sets(protocol_sections(run.state())),
              (QStringList{u"CYP2C19"_s, u"CES1"_s, u"F2F5"_s, u"SLCO"_s}));
}

TEST(ProtocolSections, HoldOnlyPassingTargetsInSetOrder)
{
    RunBuilder run;
    run.target(C19_17).target(C19_3, TARGET_FAILED_ON_QC).target(C19_2);
    const QList<ProtocolSection> sections = protocol_sections(run.state());
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].targets, (QStringList{C19_2, C19_17}));
}

// A set that was loaded but had no passing target makes no section, and the
// statuses that are not a pass (failed on load, failed on QC, never
// analysed) all count as failing.
TEST(ProtocolSections, SkipASetWithoutPassingTarget)
{
    RunBuilder run;
    run.target(C19_2, TARGET_FAILED_ON_QC)
        .target(C19_3, TARGET_FAILED_ON_LOAD)
        .target(C19_17, TARGET_NOT_ANALYZED)
        .target(SLCO_KEY)
        .calls(u"S1"_s, C19_2, {u"*1/*1(GG)"_s})
        .calls(u"S1"_s, SLCO_KEY, {u"TT"_s});
    EXPECT_EQ(section_sets(protocol_sections(run.state())), QStringList{u"SLCO"_s});
}

// A passing status alone does not make a section: the set must be loaded.
TEST(ProtocolSections, SkipASetThatWasNotLoaded)
{
    RunBuilder run;
    run.target(SLCO_KEY);
    RunState state = run.state();
    state.target_results_success_dict[C19_2] = TARGET_SUCCESS;
    EXPECT_EQ(section_sets(protocol_sections(state)), QStringList{u"SLCO"_s});
}

TEST(ProtocolSections, SortSampleNamesByCodePoint)
{
    RunBuilder run;
    run.target(C19_2);
    for (const QString &name : {u"2"_s, u"b"_s, u"10"_s, u"B"_s, u"1a"_s})
        run.calls(name, C19_2, {u"*1/*1(GG)"_s});
    const QList<ProtocolSection> sections = protocol_sections(run.state());
    ASSERT_EQ(sections.size(), 1);
    QStringList order;
    for (const QStringList &row : sections[0].rows)
        order.append(row[0]);
    EXPECT_EQ(order, (QStringList{u"10"_s, u"1a"_s, u"2"_s, u"B"_s, u"b"_s}));
}

// Latin before Cyrillic, and a letter beyond U+FFFF after U+FFFF (UTF-16
// order would put it first).
TEST(ProtocolSections, SortBeyondTheBasicPlaneByCodePoint)
{
    RunBuilder run;
    run.target(C19_2);
    for (const QString &name : {u"\U0001D400"_s, u"\uFF21"_s, u"Я"_s, u"z"_s})
        run.calls(name, C19_2, {u"*1/*1(GG)"_s});
    const QList<ProtocolSection> sections = protocol_sections(run.state());
    ASSERT_EQ(sections.size(), 1);
    QStringList order;
    for (const QStringList &row : sections[0].rows)
        order.append(row[0]);
    EXPECT_EQ(order, (QStringList{u"z"_s, u"Я"_s, u"\uFF21"_s, u"\U0001D400"_s}));
}

TEST(ProtocolSections, ListSamplesWithAnEntryForAnyPassingTarget)
{
    RunBuilder run;
    run.target(C19_2)
        .target(C19_3)
        .target(C19_17, TARGET_FAILED_ON_QC)
        // Examined for *2 only: listed, *3 not examined.
        .calls(u"A"_s, C19_2, {u"*1/*2(GA)"_s})
        // Examined only for the failed *17: not listed.
        .calls(u"B"_s, C19_17, {u"*1/*1(CC)"_s})
        // Examined for both passing targets, replicates disagree on *3.
        .calls(u"C"_s, C19_2, {u"*1/*1(GG)"_s})
        .calls(u"C"_s, C19_3, {u"*1/*1(GG)"_s, u"*1/*3(GA)"_s})
        .control(u"PKO-1"_s, C19_2, {u"*1/*1(GG)"_s});
    const QList<ProtocolSection> sections = protocol_sections(run.state());
    ASSERT_EQ(sections.size(), 1);
    const QList<QStringList> expected = {
        {u"A"_s, u"*1/*2(GA)"_s, u"не исследовалось"_s},
        {u"C"_s, u"*1/*1(GG)"_s, u"определить нельзя"_s},
    };
    EXPECT_EQ(sections[0].rows, expected);
}

TEST(ProtocolSections, KeepASectionWhoseTargetsHaveNoTestSample)
{
    RunBuilder run;
    run.target(CES1_KEY)
        .target(SLCO_KEY)
        .calls(u"S1"_s, SLCO_KEY, {u"TC"_s})
        .control(u"NTC"_s, CES1_KEY, {NO_CALL});
    const QList<ProtocolSection> sections = protocol_sections(run.state());
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0], (ProtocolSection{u"CES1"_s, {CES1_KEY}, {}}));
    EXPECT_EQ(sections[1], (ProtocolSection{u"SLCO"_s, {SLCO_KEY}, {{u"S1"_s, u"TC"_s}}}));
}

} // namespace
} // namespace viloris
