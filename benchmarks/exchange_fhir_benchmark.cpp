// What the FHIR bundles of a full plate cost, apart from its load and
// interpretation (the three exchange formats together have 50 ms a plate).
// The one-set plate gives 92 bundles of one gene each (indeterminate, its
// reason written); the four-set plate 20 bundles of four genes each
// (variants, genotypes, drugs).

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "export/exchange_document.h"
#include "interpretation/interpretation.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

void fhir_plate(benchmark::State &bench, const PlateLayout &plate, qsizetype samples)
{
    const RunOutcome outcome = analyze_export_bytes(u"/runs/"_s + export_file_name(Instrument::Abi7500),
                                                    export_bytes(Instrument::Abi7500, plate));
    const RunInterpretation interpretation = interpret_run(outcome.state);
    ExchangeRun run{outcome, interpretation};
    run.operator_name = u"Иванова А. А."_s;
    run.study_date = u"2027-01-04"_s;
    run.made_at = QDateTime::currentDateTimeUtc();
    qsizetype documents = 0;
    for (auto _ : bench) {
        const QList<ExchangeDocument> bundles = fhir_documents(run);
        documents = bundles.size();
        benchmark::DoNotOptimize(bundles.constFirst().bytes.size());
    }
    if (documents != samples)
        bench.SkipWithError("not every sample of the plate got its bundle");
}

void exchange_fhir_full_plate_one_set(benchmark::State &bench)
{
    fhir_plate(bench, one_set_plate(), 92);
}
BENCHMARK(exchange_fhir_full_plate_one_set)->Unit(benchmark::kMillisecond);

void exchange_fhir_full_plate_four_sets(benchmark::State &bench)
{
    fhir_plate(bench, four_set_plate(), 20);
}
BENCHMARK(exchange_fhir_full_plate_four_sets)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace viloris::bench
