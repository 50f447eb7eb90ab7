/*
 * Checks which control wells fail a target in the control analysis, and the exact Russian text the
 * operator then reads. A test takes a run state from passing_state, spoils chosen controls or
 * target statuses, and hands it to analyse, which runs the analysis and turns its events into the
 * text of two panes. The tests compare those panes with strings put together by the message
 * helpers, so wording, spacing and order all count. The state is passed by reference, which lets a
 * test also read the target statuses the analysis left in it.
 */
#include "qc/control_analysis.h"

#include "status/message_catalogue.h"

#include "qc_fixtures.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace viloris;
using namespace viloris::testing_qc;

namespace {

// Keys as the run state stores them. Messages show display names instead, so the key F2G97A is
// expected as "F2 G97A", while CYP2C19*2 reads the same in both.
const QString C2 = u"CYP2C19*2"_s;
const QString F2 = u"F2G97A"_s;
const QString F5 = u"F5G1601A"_s;
const QString SL = u"SLCO1B1T521C"_s;

// Both arguments come already quoted, and several controls are joined by ", " into one argument,
// because one message covers all the absent controls of a target.
QString absent(const QString &qc, const QString &target)
{
    return u"Данные о контрольном образце "_s + qc +
           u" внесены некорректно: внесите названия контрольных образцов в ПЦР-файле в поле «Имя пробы» "
           u"(Sample "
           u"Name) по Мишени "_s +
           target + u" согласно инструкции по применению.\n\n"_s;
}
QString wrong(const QString &qc, const QString &target)
{
    return u"Контроль качества по Мишени "_s + target + u" не пройден. Неверно определен генотип "_s + qc +
           u".\n\n"_s;
}
QString range(const QString &qc, const QString &target)
{
    // A narrow no-break space stands before "Мишени" here, unlike the plain space in the other
    // messages; replacing it breaks the comparison although the text looks the same.
    return u"Контроль качества по\u202FМишени "_s + target + u" не пройден. Значения для "_s + qc +
           u" выходят за пределы допустимого диапазона.\n\n"_s;
}
QString ntc(const QString &target)
{
    return u"Контроль качества по Мишени "_s + target +
           u" не пройден. Определен генотип у контрольного образца NTC.\n\n"_s;
}
// Closes the samples text when at least one target passed, and is missing when none did.
const QString kAnalysed = u"Файл данных проанализирован.\n"_s;
QString passed(const QString &targets)
{
    return u"Контроль качества ПЦР пройден по Мишеням: "_s + targets + u".\n\n"_s;
}
QString partial(const QString &targets)
{
    return u"Контроль качества ПЦР НЕ пройден по Мишеням: "_s + targets + u".\n\n"_s;
}
// Stands alone in the qc text: when no target passed, neither the partial nor the passed list is
// written.
const QString kAllFailed = u"Контроль качества ПЦР не пройден.\nУбедитесь, что загружен верный файл.\n"_s;

struct Outcome {
    StatusEvent result;
    QString samples;
    QString qc;
};

// Needs a state whose LAST_ERROR is still NOT_YET_ANALYZED, since that is checked after the run.
Outcome analyse(RunState &s)
{
    const ControlAnalysis analysis = analyze_control_template(s);
    // The verdict is returned; only the analysis stores the run status.
    EXPECT_EQ(s.LAST_ERROR, NOT_YET_ANALYZED);
    // The verdict closes the events when nothing passed.
    if (analysis.verdict.error == QC_SAMPLE_ALL_TARGET_ERROR) {
        EXPECT_EQ(analysis.events.last(), analysis.verdict);
    }
    const PaneTexts panes = pane_texts(analysis.events);
    return {analysis.verdict, panes.samples, panes.qc};
}

// The state is built with SLCO1B1 first, yet the message names it last: the order does not follow
// the order of the keys given.
TEST(ControlAnalysis, AllControlsMatchingPassesEveryTargetInColumnOrder)
{
    RunState s = passing_state({SL, C2, kCes1});
    const Outcome out = analyse(s);
    EXPECT_EQ(out.result, StatusEvent{SUCCESS});
    EXPECT_EQ(out.samples, kAnalysed);
    EXPECT_EQ(out.qc, passed(u"\"CYP2C19*2\", \"CES1 c(-33)a\", \"SLCO1B1 T521C\""_s));
}

TEST(ControlAnalysis, OneAmplifiedNtcWellFailsItsTarget)
{
    RunState s = passing_state({C2, F2});
    // One genotype is enough to fail the target, even with a no-call in the other well.
    s.total_qc_sample_dict[u"NTC"_s][C2] = test_calls::calls_of(C2, {kGeneDef, kNoCall});
    const Outcome out = analyse(s);
    EXPECT_EQ(s.target_results_success_dict.at(C2), TARGET_FAILED_ON_QC);
    EXPECT_EQ(s.target_results_success_dict.at(F2), TARGET_SUCCESS);
    EXPECT_EQ(out.samples, ntc(u"\"CYP2C19*2\""_s) + kAnalysed);
    EXPECT_EQ(out.qc, partial(u"\"CYP2C19*2\""_s) + passed(u"\"F2 G97A\""_s));
    // The run still succeeds because F2 passed; a failed target shows in its own status and in the
    // partial list.
    EXPECT_EQ(out.result, StatusEvent{SUCCESS});
}

struct PkoCase {
    const char *name;
    QStringList pko1_calls;
    QStringList pko3_calls;
    QString samples; // per-target messages expected for F2G97A
};
VILORIS_PRINT_CASE_NAME(PkoCase)

class PositiveControlDeviations : public testing::TestWithParam<PkoCase> {};

TEST_P(PositiveControlDeviations, ReportWrongGenotypeBeforeRangeAndPrune)
{
    // SL keeps its good controls, so one target passes and the verdict stays partial instead of
    // all-failed.
    RunState s = passing_state({F2, SL});
    s.total_qc_sample_dict[u"PKO-1"_s][F2] = test_calls::calls_of(F2, GetParam().pko1_calls);
    s.total_qc_sample_dict[u"PKO-3"_s][F2] = test_calls::calls_of(F2, GetParam().pko3_calls);
    const Outcome out = analyse(s);
    EXPECT_EQ(out.samples, GetParam().samples + kAnalysed);
    EXPECT_EQ(out.qc, partial(u"\"F2 G97A\""_s) + passed(u"\"SLCO1B1 T521C\""_s));
    EXPECT_EQ(s.target_results_success_dict.at(F2), TARGET_FAILED_ON_QC);
}

// For F2G97A, GG matches PKO-1 and GA matches PKO-3, so swapping in another genotype gives "wrong"
// and a no-call gives "range". A control that is already wrong is left out of the range list.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositiveControlDeviations,
    testing::Values(
        // A matching call beside a no-call: only the range event.
        PkoCase{"range_only", {u"GG"_s, kNoCall}, {u"GA"_s}, range(u"\"PKO-1\""_s, u"\"F2 G97A\""_s)},
        // A wrong genotype beside a no-call: the range list is pruned empty.
        PkoCase{"wrong_prunes_range", {u"GA"_s, kNoCall}, {u"GA"_s}, wrong(u"\"PKO-1\""_s, u"\"F2 G97A\""_s)},
        // Two wrong controls: one event, sorted.
        PkoCase{"two_wrong_sorted",
                {u"AA"_s},
                {u"GG"_s, u"GG"_s},
                wrong(u"\"PKO-1\", \"PKO-3\""_s, u"\"F2 G97A\""_s)},
        // Wrong for PKO-3, range for PKO-1: both events, wrong first.
        PkoCase{"wrong_then_range",
                {kNoCall},
                {u"AA"_s},
                wrong(u"\"PKO-3\""_s, u"\"F2 G97A\""_s) + range(u"\"PKO-1\""_s, u"\"F2 G97A\""_s)}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(ControlAnalysis, AbsentControlsAreListedInVisitingOrderBeforeDeviations)
{
    RunState s = passing_state({C2, F5});
    for (auto &[control, targets] : s.total_qc_sample_dict)
        targets.erase(F5); // no control well at all for F5
    // Removes NTC for C2 as well. F5 now lacks PKO-1 to PKO-3 through missing target entries and
    // NTC through a missing control name, and both kinds must be reported as absent.
    s.total_qc_sample_dict.erase(u"NTC"_s);
    s.total_qc_sample_dict[u"PKO-2"_s][C2] = test_calls::calls_of(C2, {u"*1/*2(GA)"_s});
    const Outcome out = analyse(s);
    // Messages are grouped by target, so the deviation of C2 comes before the absent controls of
    // F5. NTC is listed last, which alphabetical order would not give.
    EXPECT_EQ(out.samples, absent(u"\"NTC\""_s, u"\"CYP2C19*2\""_s) +
                               wrong(u"\"PKO-2\""_s, u"\"CYP2C19*2\""_s) +
                               absent(u"\"PKO-1\", \"PKO-2\", \"PKO-3\", \"NTC\""_s, u"\"F5 G1601A\""_s));
    EXPECT_EQ(out.qc, kAllFailed);
    EXPECT_EQ(out.result, StatusEvent{QC_SAMPLE_ALL_TARGET_ERROR});
}

TEST(ControlAnalysis, TargetFailedOnLoadIsSkippedButNamedInThePartialVerdict)
{
    RunState s = passing_state({C2, SL});
    s.target_results_success_dict[SL] = TARGET_FAILED_ON_LOAD;
    s.total_qc_sample_dict[u"PKO-1"_s][SL] = test_calls::calls_of(SL, {u"CC"_s}); // would fail if examined
    const Outcome out = analyse(s);
    EXPECT_EQ(out.samples, kAnalysed);
    EXPECT_EQ(out.qc, partial(u"\"SLCO1B1 T521C\""_s) + passed(u"\"CYP2C19*2\""_s));
    // The load failure must survive; an examined target with this wrong call would end as
    // TARGET_FAILED_ON_QC.
    EXPECT_EQ(s.target_results_success_dict.at(SL), TARGET_FAILED_ON_LOAD);
}

// The two targets fail in different ways, one on load and one on its controls, and together they
// leave nothing passed. Only C2 gets a message of its own.
TEST(ControlAnalysis, EveryTargetFailingWritesOnlyTheAllFailedVerdict)
{
    RunState s = passing_state({C2, F2});
    s.target_results_success_dict[F2] = TARGET_FAILED_ON_LOAD;
    s.total_qc_sample_dict[u"PKO-3"_s][C2] = test_calls::calls_of(C2, {kNoCall});
    const Outcome out = analyse(s);
    EXPECT_EQ(out.samples, range(u"\"PKO-3\""_s, u"\"CYP2C19*2\""_s));
    EXPECT_EQ(out.qc, kAllFailed);
    EXPECT_EQ(out.result, StatusEvent{QC_SAMPLE_ALL_TARGET_ERROR});
}

} // namespace
