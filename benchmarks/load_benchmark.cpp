// Load, genotyping, control analysis and the control table's cells of a full
// plate, from bytes in memory (the disk left out) in each instrument's
// format, and once through the file path as the menu command reads it.

#include "plate_exports.h"

#include "analysis/run_outcome.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

// Every target of the plate passed: otherwise the figure would measure an
// early exit.
bool all_passed(const RunState &state)
{
    // A run that recorded no target at all must not count as passed; without the empty check the
    // loop below would accept it.
    if (state.LAST_ERROR != SUCCESS || state.target_results_success_dict.empty())
        return false;
    for (const auto &[target, status] : state.target_results_success_dict) {
        if (status != TARGET_SUCCESS)
            return false;
    }
    return true;
}

// The plate comes as a function, not a layout, so it is built when the benchmark runs and not
// while the benchmarks are being registered.
void load_from_memory(benchmark::State &bench, Instrument instrument, const PlateLayout &(*plate)())
{
    // The bytes are made before the loop, which keeps generating the export out of the measured
    // time.
    const QByteArray bytes = export_bytes(instrument, plate());
    const QString path = u"/runs/"_s + export_file_name(instrument);
    // Declared outside the loop so that the last load is still there for the check and the
    // counter. The reference stays valid because each pass assigns into the same object.
    RunOutcome outcome;
    const RunState &state = outcome.state;
    for (auto _ : bench) {
        outcome = analyze_export_bytes(path, bytes);
        // These results are not used further; DoNotOptimize keeps the compiler from dropping the
        // work behind them.
        benchmark::DoNotOptimize(control_table_rows(outcome).data());
        benchmark::DoNotOptimize(pane_texts(outcome).samples.size());
    }
    // Checked once, after the timing, on the last load; a failure reports an error in place of a
    // figure.
    if (!all_passed(state))
        bench.SkipWithError("the plate did not pass control analysis");
    bench.SetBytesProcessed(bench.iterations() * bytes.size());
    bench.counters["wells"] = double(state.d_res.size());
}

void load_from_file(benchmark::State &bench)
{
    QTemporaryDir dir;
    // The inner block closes the file before the first load: QFile buffers its writes, so an open
    // file could still be short on disk.
    const QString path = dir.filePath(export_file_name(Instrument::Abi7500));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(export_bytes(Instrument::Abi7500, one_set_plate())) < 0)
            return bench.SkipWithError("cannot write the export");
    }
    RunOutcome outcome;
    const RunState &state = outcome.state;
    for (auto _ : bench) {
        outcome = analyze_export(path);
        benchmark::DoNotOptimize(control_table_rows(outcome).data());
        benchmark::DoNotOptimize(pane_texts(outcome).samples.size());
    }
    if (!all_passed(state))
        bench.SkipWithError("the plate did not pass control analysis");
    bench.counters["wells"] = double(state.d_res.size());
}

} // namespace

BENCHMARK_CAPTURE(load_from_memory, abi7500_one_set, Instrument::Abi7500, &one_set_plate)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_from_memory, cfx96_english_one_set, Instrument::Cfx96English, &one_set_plate)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_from_memory, cfx96_russian_one_set, Instrument::Cfx96Russian, &one_set_plate)
    ->Unit(benchmark::kMicrosecond);
// Four sets fill the same 96 wells as one, so against the one-set figures these show the cost of
// more targets, not of more wells.
BENCHMARK_CAPTURE(load_from_memory, abi7500_four_sets, Instrument::Abi7500, &four_set_plate)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_from_memory, cfx96_english_four_sets, Instrument::Cfx96English, &four_set_plate)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_from_memory, cfx96_russian_four_sets, Instrument::Cfx96Russian, &four_set_plate)
    ->Unit(benchmark::kMicrosecond);
// Named like abi7500_one_set above, whose bytes it shares: the difference between the two is the
// cost of going through the file.
BENCHMARK(load_from_file)->Name("load_from_file/abi7500_one_set")->Unit(benchmark::kMicrosecond);

} // namespace viloris::bench
