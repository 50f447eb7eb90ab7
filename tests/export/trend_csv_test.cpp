// A control chart's values as CSV: the text, and the bytes that the trend
// window and `viloris-cli trend` both write (tests/ui/trend_window_test.cpp
// compares the two programs' files).
#include "export/trend_csv.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// PKO-1 two runs beyond +2 SD (2-2s), PKO-2 beyond -2 SD in the second
// (R-4s across the run); export names that need quoting.
QList<TrendRun> three_runs()
{
    QList<TrendRun> runs;
    for (const auto &[day, name, pko1, pko2] :
         {std::tuple{u"2026-09-01"_s, u"run, 1.txt"_s, 125.0, 100.0},
          std::tuple{u"2026-09-02"_s, u"run \"2\".txt"_s, 122.0, 70.0},
          std::tuple{u"2026-09-03"_s, u"прогон 3.txt"_s, 101.0, 99.0}}) {
        TrendRun run;
        run.run_id = runs.size() + 1;
        run.recorded_at = day + u"T10:00:00.000Z"_s;
        run.export_name = name;
        run.accepted = run.run_id != 2;
        run.values[0] = pko1;
        run.values[1] = pko2;
        runs.append(run);
    }
    return runs;
}

const QString kHeading = u"run,recorded_at,export,accepted,value,z,mean,sd,rules\r\n"_s;

TEST(TrendCsv, RowPerPointWithTheBaselineAndTheRulesBroken)
{
    const Baseline baseline = entered_baseline(100.0, 10.0);
    const TrendChartModel chart = trend_chart_model(u"F2G97A"_s, 0, ControlMetric::FamRfu, three_runs(),
                                                    {baseline, baseline, baseline, baseline});
    const QString csv = trend_chart_csv(chart);
    EXPECT_EQ(csv, kHeading +
                       u"1,2026-09-01T10:00:00.000Z,\"run, 1.txt\",1,125,2.5,100,10,1-2s 2-2s\r\n"
                       u"2,2026-09-02T10:00:00.000Z,\"run \"\"2\"\".txt\",0,122,2.2,100,10,1-2s 2-2s R-4s\r\n"
                       u"3,2026-09-03T10:00:00.000Z,прогон 3.txt,1,101,0.1,100,10,\r\n"_s);
    // The file's bytes: the same text in UTF-8 after a byte-order mark.
    EXPECT_EQ(trend_csv_bytes(chart), QByteArray("\xEF\xBB\xBF") + csv.toUtf8());
}

TEST(TrendCsv, WithoutAUsableBaselineOnlyTheValues)
{
    const Baseline baseline = entered_baseline(100.0, 10.0);
    const TrendChartModel chart =
        trend_chart_model(u"F2G97A"_s, 0, ControlMetric::FamRfu, three_runs(),
                          {baseline_of({100.0}, BaselineSource::FirstRuns), baseline, baseline, baseline});
    EXPECT_EQ(trend_chart_csv(chart).split(u"\r\n"_s).at(1),
              u"1,2026-09-01T10:00:00.000Z,\"run, 1.txt\",1,125,,,,"_s);
}

TEST(TrendCsv, NumbersReadBackExactlyInTheirShortestForm)
{
    // A value far from any other keeps every digit; very large and very
    // small ones take an exponent, as the CSV always wrote them.
    TrendChartModel chart;
    chart.baseline = entered_baseline(1e6, 0.00001);
    chart.points = {TrendPoint{7, u"2026-09-04T10:00:00.000Z"_s, u"r.txt"_s, true, 1.0 / 3.0, -0.5, {}}};
    EXPECT_EQ(trend_chart_csv(chart),
              kHeading + u"7,2026-09-04T10:00:00.000Z,r.txt,1,0.3333333333333333,-0.5,1e+06,1e-05,\r\n"_s);
    EXPECT_EQ(trend_chart_csv({}), kHeading);
}

} // namespace
