/*
 * Checks the text shown for one control and one target in the control results table, and then the
 * rows of the whole table. The tests that need a run start from passing_state, where the controls
 * have their expected calls, and change just the entries they are about, so a different text can
 * be traced to that change. The single-cell cases vary status and calls together; the table tests
 * compare complete rows, heading included.
 */
#include "qc/control_table.h"

#include "qc_fixtures.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace viloris;
using namespace viloris::testing_qc;

namespace {

const QString C2 = u"CYP2C19*2"_s;
const QString SL = u"SLCO1B1T521C"_s;
const QString kDash = u"\u2014"_s;

struct CellCase {
    const char *name;
    QString control;
    QStringList calls; // empty: the control has no calls for the target
    TargetStatus status;
    QString expected;
};
VILORIS_PRINT_CASE_NAME(CellCase)

class ControlCell : public testing::TestWithParam<CellCase> {};

TEST_P(ControlCell, ShowsTheControlsOutcome)
{
    const CellCase &c = GetParam();
    RunState s = passing_state({C2});
    // The status is set by hand, not worked out from the calls, so a case can pair
    // TARGET_NOT_ANALYZED with a correct genotype and show that the status decides.
    s.target_results_success_dict[C2] = c.status;
    // An empty list removes the target's entry altogether, so the lookup meets a missing key and
    // not a key with zero calls.
    if (c.calls.isEmpty())
        s.total_qc_sample_dict[c.control].erase(C2);
    else
        s.total_qc_sample_dict[c.control][C2] = test_calls::calls_of(C2, c.calls);
    EXPECT_EQ(control_cell_value(s, c.control, C2), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCell,
    testing::Values(
        CellCase{"pko1_matches", u"PKO-1"_s, {u"*1/*1(GG)"_s}, TARGET_SUCCESS, u"*1/*1(GG)"_s},
        CellCase{"ntc_matches", u"NTC"_s, {kNoCall, kNoCall}, TARGET_SUCCESS, kNoCall},
        // One correct well and one no-call: the mark.
        CellCase{"pko2_one_nocall", u"PKO-2"_s, {u"*2/*2(AA)"_s, kNoCall}, TARGET_FAILED_ON_QC, kNoCall},
        // A wrong genotype shows "Н/О", never the genotype given.
        CellCase{"pko3_wrong_genotype", u"PKO-3"_s, {u"*1/*1(GG)"_s}, TARGET_FAILED_ON_QC, kNoCall},
        CellCase{"ntc_amplified", u"NTC"_s, {kGeneDef}, TARGET_FAILED_ON_QC, kGeneDef},
        CellCase{"ntc_one_of_two_amplified", u"NTC"_s, {kNoCall, kGeneDef}, TARGET_FAILED_ON_QC, kGeneDef},
        CellCase{"pko1_absent", u"PKO-1"_s, {}, TARGET_FAILED_ON_QC, kDash},
        // A target that failed on load shows the dash whatever the calls.
        CellCase{"failed_on_load", u"PKO-1"_s, {u"*1/*1(GG)"_s}, TARGET_FAILED_ON_LOAD, kDash},
        CellCase{"not_analyzed", u"PKO-1"_s, {u"*1/*1(GG)"_s}, TARGET_NOT_ANALYZED, kDash}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(ControlTable, EmptyFormHasTheControlsAndOneBlankColumn)
{
    const QList<QStringList> expected = {{u"Контрольный\nобразец"_s, u""_s},
                                         {u"PKO-1"_s, u""_s},
                                         {u"PKO-2"_s, u""_s},
                                         {u"PKO-3"_s, u""_s},
                                         {u"NTC"_s, u""_s}};
    EXPECT_EQ(empty_control_table_rows(), expected);
}

TEST(ControlTable, FilledFormHasOneColumnPerTargetInColumnOrder)
{
    // SLCO1B1 is given first, yet the CES1 column is expected first: the column order does not
    // follow the order of this list.
    RunState s = passing_state({SL, kCes1});
    // With its calls gone, the NTC cell becomes a dash although the target is still
    // TARGET_SUCCESS; the CES1 cell beside it keeps the no-call mark.
    s.total_qc_sample_dict[u"NTC"_s].erase(SL);
    const QList<QStringList> expected = {
        {u"Контрольный\nобразец"_s, u"CES1 c(-33)a"_s, u"SLCO1B1 T521C"_s},
        {u"PKO-1"_s, u"CC"_s, u"TT"_s},
        {u"PKO-2"_s, u"AA"_s, u"CC"_s},
        {u"PKO-3"_s, u"CA"_s, u"TC"_s},
        {u"NTC"_s, u"\u041D/\u041E"_s, u"\u2014"_s},
    };
    EXPECT_EQ(filled_control_table_rows(s), expected);
}

} // namespace
