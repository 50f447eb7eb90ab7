// What interpreting a full plate costs, apart from its load: the budget is
// 5 ms a plate. The one-set plate has 92 test samples of one target (each
// gene indeterminate, the reason written); the four-set plate 20 samples
// with four genes each (diplotypes, phenotypes, drugs, warfarin's dose).

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "interpretation/interpretation.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

void interpret_plate(benchmark::State &bench, const PlateLayout &plate, qsizetype samples)
{
    const RunOutcome outcome = analyze_export_bytes(u"/runs/"_s + export_file_name(Instrument::Abi7500),
                                                    export_bytes(Instrument::Abi7500, plate));
    builtin_knowledge_base(); // read once, as the program does at its first use
    qsizetype interpreted = 0;
    for (auto _ : bench) {
        const RunInterpretation interpretation = interpret_run(outcome.state);
        interpreted = interpretation.samples.size();
        benchmark::DoNotOptimize(interpretation_json(interpretation).size());
    }
    if (interpreted != samples)
        bench.SkipWithError("the plate's samples were not all interpreted");
}

void interpret_full_plate_one_set(benchmark::State &bench)
{
    interpret_plate(bench, one_set_plate(), 92);
}
BENCHMARK(interpret_full_plate_one_set)->Unit(benchmark::kMillisecond);

void interpret_full_plate_four_sets(benchmark::State &bench)
{
    interpret_plate(bench, four_set_plate(), 20);
}
BENCHMARK(interpret_full_plate_four_sets)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace viloris::bench
