// The Levey–Jennings chart of a long control series: 1,000 runs laid out as
// a scene and painted onto an image of the default file size, as the chart
// window draws it and a PNG is made of it. Goal: under 100 ms together.

#include "plot/plot_painter.h"
#include "plot/trend_scene.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

// Runs a day apart with normally scattered values (a fixed seed), every
// value past 2 or 3 SD marked as Westgard's single-value rules mark it, and
// every twentieth run not accepted: many rejection labels to place.
TrendChartModel long_series(int runs)
{
    TrendChartModel chart;
    chart.target = u"CYP2C19*2"_s;
    chart.control = u"PKO-1"_s;
    chart.metric = ControlMetric::FamCq;
    chart.baseline.source = BaselineSource::FirstRuns;
    chart.baseline.mean = 25.31;
    chart.baseline.sd = 0.42;
    chart.baseline.values = BASELINE_RUNS;
    std::mt19937 random(20250109);
    std::normal_distribution<double> scatter(0.0, 1.3);
    const QDateTime start(QDate(2025, 1, 9), QTime(9, 30), QTimeZone::utc());
    for (int i = 0; i < runs; ++i) {
        const double z = scatter(random);
        TrendPoint p;
        p.run_id = 1 + i;
        p.recorded_at = start.addDays(i).toString(Qt::ISODate);
        p.export_name = u"run_%1.txt"_s.arg(1 + i);
        p.accepted = i % 20 != 0;
        p.value = chart.baseline.mean + z * chart.baseline.sd;
        p.z = z;
        if (std::abs(z) > 2.0)
            p.rules.append(WestgardRule::R1_2s);
        if (std::abs(z) > 3.0)
            p.rules.append(WestgardRule::R1_3s);
        chart.points.append(p);
    }
    return chart;
}

void lay_out_and_paint_trend_chart(benchmark::State &bench)
{
    const TrendChartModel chart = long_series(int(bench.range(0)));
    const QSize size(1200, 800);
    const SceneStyle style = file_scene_style(size);
    QImage image(size, QImage::Format_RGB32);
    qsizetype items = 0;
    for (auto _ : bench) {
        const PlotScene scene = build_trend_scene(chart, size, style);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint_plot_scene(painter, scene);
        painter.end();
        items = scene.items.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    bench.counters["items"] = double(items);
}

} // namespace

BENCHMARK(lay_out_and_paint_trend_chart)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace viloris::bench
