// The allelic-discrimination plots of a full plate after a load: every
// plotted target's plot built from the run, and saved as PNG files of the
// default size in the protocols' font, all targets at once as a batch writes
// them and one as the plot window saves it.

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "plot/plot_image.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

RunState genotyped_plate(const PlateLayout &plate)
{
    return analyze_export_bytes(u"/runs/plate.txt"_s, export_bytes(Instrument::Cfx96English, plate)).state;
}

void build_plots(benchmark::State &bench, const PlateLayout &(*plate)())
{
    const RunState state = genotyped_plate(plate());
    if (!run_was_genotyped(state))
        return bench.SkipWithError("the plate was not genotyped");
    qsizetype points = 0;
    for (auto _ : bench) {
        const QList<PlotModel> models =
            build_plot_models(state, explain_calls(state), QDateTime::currentDateTimeUtc());
        points = 0;
        for (const PlotModel &model : models)
            points += model.points.size();
        benchmark::DoNotOptimize(models.data());
    }
    bench.counters["points"] = double(points);
}

// All plots of the plate in one folder, as a batch writes them.
void save_all_plots_png(benchmark::State &bench, const PlateLayout &(*plate)())
{
    const RunState state = genotyped_plate(plate());
    if (!run_was_genotyped(state))
        return bench.SkipWithError("the plate was not genotyped");
    QTemporaryDir dir;
    double bytes = 0;
    qsizetype files = 0;
    for (auto _ : bench) {
        const QList<PlotImageFile> saved =
            save_plot_images(build_plot_models(state, explain_calls(state), QDateTime::currentDateTimeUtc()),
                             dir.path(), ImageFormat::Png, AxisScale::Linear);
        bytes = 0;
        files = saved.size();
        for (const PlotImageFile &file : saved) {
            if (!file.outcome.has_value())
                return bench.SkipWithError(file.outcome.error().text.toStdString().c_str());
            bytes += double(QFileInfo(file.path).size());
        }
    }
    bench.counters["files"] = double(files);
    bench.counters["png_kb"] = bytes / 1024;
}

// One target's plot, as the plot window saves the shown tab.
void save_one_plot_png(benchmark::State &bench)
{
    const RunState plate = genotyped_plate(one_set_plate());
    const QList<PlotModel> models =
        build_plot_models(plate, explain_calls(plate), QDateTime::currentDateTimeUtc());
    if (models.isEmpty())
        return bench.SkipWithError("the plate was not genotyped");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"plot.png"_s);
    for (auto _ : bench) {
        const Result<void> outcome =
            save_plot_image(models.first(), path, ImageFormat::Png, AxisScale::Linear);
        if (!outcome.has_value())
            return bench.SkipWithError(outcome.error().text.toStdString().c_str());
    }
}

} // namespace

BENCHMARK_CAPTURE(build_plots, one_set, &one_set_plate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build_plots, four_sets, &four_set_plate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(save_all_plots_png, one_set, &one_set_plate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(save_all_plots_png, four_sets, &four_set_plate)->Unit(benchmark::kMillisecond);
BENCHMARK(save_one_plot_png)->Unit(benchmark::kMillisecond);

} // namespace viloris::bench
