// The checks across runs over a planted history (tests/planted_history.h),
// on both engines: each run is recorded and then checked against the
// archive, as the window does after a load, and exactly the planted
// faults are flagged.
#include "archive/control_history.h"
#include "archive/run_archive.h"
#include "archive_engines.h"
#include "archive_fixtures.h"
#include "catalogue/genotype_call.h"
#include "planted_history.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

const QString kTarget = u"CYP2C19*2"_s;

RecordContext context_of(int run)
{
    RecordContext context = fixed_context();
    context.recorded_at = planted_time(run);
    return context;
}

RunOutcome planted_outcome(int run)
{
    RunOutcome outcome = analyze_export_bytes(planted_export_name(run), planted_export(run));
    outcome.analysed_at = planted_time(run);
    return outcome;
}

// A finding as one line, so that a whole history's findings compare as a
// set: "30 1-3s CYP2C19*2 PKO-1 fam-cq" or, for a rule across the
// controls of a run, its controls after the metric.
std::string finding_line(const QString &label, const ControlFlag &flag)
{
    QString line = label + u' ' + rule_info(flag.rule).name + u' ' + flag.target + u' ' +
                   (flag.control.isEmpty() ? u"*"_s : flag.control) + u' ' + metric_id(flag.metric);
    if (flag.control.isEmpty()) {
        for (const FlagPoint &point : flag.points)
            line += u' ' + point.control;
    }
    return line.toStdString();
}

std::string finding_line(const QString &label, const IdentityFlag &flag)
{
    const QString line = label + u" identity "_s + flag.sample + u' ' + flag.target + u' ' + flag.call +
                         u" was "_s + flag.earlier_call + u" in "_s + QString::number(flag.earlier_run) +
                         u' ' + flag.earlier_file;
    return line.toStdString();
}

class PlantedHistory : public OnEngine {
protected:
    // Records the run and checks it; the findings go into `found`.
    void record_and_check(RunArchive &archive, int run, const QString &label)
    {
        const RunOutcome outcome = planted_outcome(run);
        ASSERT_EQ(outcome.state.LAST_ERROR, SUCCESS) << "run " << run;
        const Result<qint64> id = archive.record_run(outcome, context_of(run));
        ASSERT_TRUE(id.has_value()) << id.error().text.toStdString();
        ids[label] = *id;
        const Result<CrossRunFindings> findings = check_run_against_archive(archive, outcome);
        ASSERT_TRUE(findings.has_value()) << findings.error().text.toStdString();
        for (const ControlFlag &flag : findings->controls)
            found.insert(finding_line(label, flag));
        for (const IdentityFlag &flag : findings->identity)
            found.insert(finding_line(label, flag));
    }

    void record_history(RunArchive &archive)
    {
        for (int run = 1; run <= PLANTED_RUNS; ++run) {
            record_and_check(archive, run, QString::number(run));
            // Run 30 is loaded a second time: it is the same run, flagged
            // as the first time, and it is no second point of its series.
            if (run == 30)
                record_and_check(archive, run, u"30 again"_s);
        }
    }

    std::set<std::string> found;
    std::map<QString, qint64> ids;
};

TEST_P(PlantedHistory, ExactlyThePlantedFaultsAreFlagged)
{
    RunArchive archive = site.open();
    record_history(archive);
    const QString allele1 = call_text(GenotypeCall::Allele1, kTarget);
    const QString heterozygote = call_text(GenotypeCall::Heterozygote, kTarget);
    const std::set<std::string> expected = {
        "30 1-3s CYP2C19*2 PKO-1 fam-cq",
        "30 again 1-3s CYP2C19*2 PKO-1 fam-cq",
        "43 4-1s CYP2C19*2 PKO-3 hex-cq",
        "50 R-4s CYP2C19*2 * fam-cq PKO-1 PKO-3",
        QString(u"55 identity Пациент 07 CYP2C19*2 "_s + heterozygote + u" was "_s + allele1 + u" in "_s +
                QString::number(ids.at(u"12"_s)) + u" run-12.txt"_s)
            .toStdString(),
    };
    EXPECT_EQ(found, expected);
}

TEST_P(PlantedHistory, TheChartShowsEachRunOnceWithTheRulesItsPointsBreak)
{
    RunArchive archive = site.open();
    record_history(archive);
    const Result<TrendChartModel> chart =
        archive_trend_chart(archive, kTarget, u"PKO-1"_s, ControlMetric::FamCq);
    ASSERT_TRUE(chart.has_value()) << chart.error().text.toStdString();
    ASSERT_EQ(chart->points.size(), PLANTED_RUNS);
    EXPECT_EQ(chart->baseline.source, BaselineSource::FirstRuns);
    EXPECT_EQ(chart->baseline.values, BASELINE_RUNS);
    EXPECT_NEAR(chart->baseline.mean, 24.5, 1e-9);
    EXPECT_NEAR(chart->baseline.sd, planted_sd(0.3), 1e-9);
    for (const TrendPoint &point : chart->points) {
        QStringList rules;
        for (WestgardRule rule : point.rules)
            rules.append(rule_info(rule).name);
        const QString expected = point.export_name == u"run-30.txt"_s   ? u"1-2s 1-3s"_s
                                 : point.export_name == u"run-50.txt"_s ? u"1-2s R-4s"_s
                                                                        : QString();
        EXPECT_EQ(rules.join(u' '), expected) << point.export_name.toStdString();
    }
    // The first record of run 30 is its point, not the second.
    EXPECT_EQ(chart->points[29].run_id, ids.at(u"30"_s));

    // Kept to a range of days, judged over the whole series.
    const QDate day = planted_time(50).date();
    const Result<TrendChartModel> one =
        archive_trend_chart(archive, kTarget, u"PKO-1"_s, ControlMetric::FamCq, day, day);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->points.size(), 1);
    EXPECT_EQ(one->points[0].rules, (QList<WestgardRule>{WestgardRule::R1_2s, WestgardRule::R4s}));
}

TEST_P(PlantedHistory, TheLaboratorysBaselineDecides)
{
    RunArchive archive = site.open();
    for (int run = 1; run <= 45; ++run)
        record_and_check(archive, run, QString::number(run));
    found.clear();

    // A date range over runs 21 to 45 takes in the planted 1-3s and the
    // drift: a wider spread, and the drift no longer breaks 4-1s.
    const BaselineChoice range{BaselineSource::DateRange, planted_time(21).date(), planted_time(45).date(), 0,
                               0};
    ASSERT_TRUE(
        set_baseline_choice(archive, kTarget, u"PKO-1"_s, ControlMetric::FamCq, range, context_of(45)));
    EXPECT_EQ(baseline_choice(archive, kTarget, u"PKO-1"_s, ControlMetric::FamCq).value(), range);
    const Result<TrendChartModel> chart =
        archive_trend_chart(archive, kTarget, u"PKO-1"_s, ControlMetric::FamCq);
    ASSERT_TRUE(chart.has_value());
    EXPECT_EQ(chart->baseline.source, BaselineSource::DateRange);
    EXPECT_EQ(chart->baseline.values, 25);
    EXPECT_EQ(chart->baseline.from, range.from);
    EXPECT_EQ(chart->baseline.to, range.to);
    // The other controls and metrics keep the first runs.
    EXPECT_EQ(baseline_choice(archive, kTarget, u"PKO-3"_s, ControlMetric::FamCq).value(), BaselineChoice{});

    // Values the laboratory enters: a spread so narrow that the next run's
    // PKO-1 FAM Cq, 0.3 cycles off the centre, is far beyond 3 SD.
    const BaselineChoice entered{BaselineSource::Entered, std::nullopt, std::nullopt, 24.5, 0.05};
    ASSERT_TRUE(
        set_baseline_choice(archive, kTarget, u"PKO-1"_s, ControlMetric::FamCq, entered, context_of(45)));
    record_and_check(archive, 46, u"46"_s);
    EXPECT_TRUE(found.count("46 1-3s CYP2C19*2 PKO-1 fam-cq")) << ::testing::PrintToString(found);

    // Refused settings say why and change nothing.
    const struct {
        QString control;
        BaselineChoice choice;
        QString text;
    } refused[] = {
        {u"PKO-1"_s,
         {BaselineSource::DateRange, planted_time(9).date(), planted_time(2).date(), 0, 0},
         u"Базовый период по датам: нужны обе даты, и первая не позже второй."_s},
        {u"PKO-1"_s,
         {BaselineSource::DateRange, planted_time(2).date(), std::nullopt, 0, 0},
         u"Базовый период по датам: нужны обе даты, и первая не позже второй."_s},
        {u"PKO-1"_s,
         {BaselineSource::Entered, std::nullopt, std::nullopt, 24.5, 0.0},
         u"Среднее и стандартное отклонение должны быть числами, а стандартное отклонение — больше нуля."_s},
        {u"PKO-1"_s,
         {BaselineSource::Entered, std::nullopt, std::nullopt, NAN, 1.0},
         u"Среднее и стандартное отклонение должны быть числами, а стандартное отклонение — больше нуля."_s},
        {u"Пациент 99"_s, {}, u"«Пациент 99» — не контрольный образец (PKO-1, PKO-2, PKO-3 или NTC)."_s},
    };
    for (const auto &row : refused) {
        const Result<void> set = set_baseline_choice(archive, kTarget, row.control, ControlMetric::FamCq,
                                                     row.choice, context_of(46));
        ASSERT_FALSE(set.has_value());
        EXPECT_EQ(set.error().text, row.text);
    }
    EXPECT_EQ(set_baseline_choice(archive, u"CYP9"_s, u"PKO-1"_s, ControlMetric::FamCq, {}, context_of(46))
                  .error()
                  .text,
              u"Мишень «CYP9» не входит в панель."_s);
    EXPECT_EQ(baseline_choice(archive, kTarget, u"PKO-1"_s, ControlMetric::FamCq).value(), entered);
}

TEST_P(PlantedHistory, AnEmptyArchiveAndARunThatReadNothingHaveNoFindings)
{
    RunArchive archive = site.open();
    const Result<CrossRunFindings> first = check_run_against_archive(archive, planted_outcome(1));
    ASSERT_TRUE(first.has_value()) << first.error().text.toStdString();
    EXPECT_TRUE(first->empty());
    const Result<CrossRunFindings> unread =
        check_run_against_archive(archive, analyze_export_bytes(u"empty.txt"_s, QByteArray()));
    ASSERT_TRUE(unread.has_value());
    EXPECT_TRUE(unread->empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PlantedHistory, kEngines, engine_test_name);

} // namespace
