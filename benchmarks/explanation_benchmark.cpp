// What explaining every call costs: a full plate's load and QC, with and
// without the explanations of all its wells, side by side in one run.
// Explanations are made on demand (the plot window, a control cell's
// tooltip, analyze --explain), never during a plain load.

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "genotyping/call_explanation.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

void load_and_qc(benchmark::State &bench, bool explained)
{
    const QByteArray bytes = export_bytes(Instrument::Abi7500, one_set_plate());
    const QString path = u"/runs/"_s + export_file_name(Instrument::Abi7500);
    RunOutcome outcome;
    const RunState &state = outcome.state;
    std::size_t explained_wells = 0;
    for (auto _ : bench) {
        outcome = analyze_export_bytes(path, bytes);
        if (explained) {
            const CallExplanations explanations = explain_calls(state);
            explained_wells = explanations.size();
            benchmark::DoNotOptimize(explanations.size());
        }
        benchmark::DoNotOptimize(control_table_rows(outcome).data());
    }
    if (state.d_res.size() != 96 || (explained && explained_wells != 96))
        bench.SkipWithError("the plate was not called whole");
}

// The texts for people as well, as the plot window's details show them.
void explanation_texts(benchmark::State &bench)
{
    const QByteArray bytes = export_bytes(Instrument::Abi7500, one_set_plate());
    RunOutcome outcome;
    const RunState &state = outcome.state;
    outcome = analyze_export_bytes(u"/runs/"_s + export_file_name(Instrument::Abi7500), bytes);
    const CallExplanations explanations = explain_calls(state);
    for (auto _ : bench) {
        for (const auto &[well, explanation] : explanations)
            benchmark::DoNotOptimize(explanation_lines(explanation).size());
    }
}

} // namespace

BENCHMARK_CAPTURE(load_and_qc, without_explanations, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_and_qc, with_explanations, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(explanation_texts)->Unit(benchmark::kMicrosecond);

} // namespace viloris::bench
