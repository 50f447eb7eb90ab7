// What the run's HL7 v2 ORU^R01 costs for a full plate, the plate analysed
// and interpreted already (as when the session exports it). The three
// exchange formats together have 50 ms a plate. The one-set plate has 92
// samples of one target (each gene indeterminate, the reason written); the
// four-set plate 20 samples with four genes each (diplotypes, phenotypes,
// drugs, warfarin's combination).

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "export/exchange_document.h"
#include "interpretation/interpretation.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

void hl7v2_message(benchmark::State &bench, const PlateLayout &plate, qsizetype samples)
{
    const RunOutcome outcome = analyze_export_bytes(u"/runs/"_s + export_file_name(Instrument::Abi7500),
                                                    export_bytes(Instrument::Abi7500, plate));
    const RunInterpretation interpretation = interpret_run(outcome.state);
    const ExchangeRun run{outcome, interpretation, u"Петрова А.А."_s, u"2027-01-04"_s,
                          QDateTime(QDate(2027, 1, 4), QTime(13, 5, 9), Qt::UTC)};
    qsizetype bytes = 0;
    for (auto _ : bench) {
        const QList<ExchangeDocument> documents = hl7v2_documents(run);
        bytes = documents.isEmpty() ? 0 : documents.first().bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    if (interpretation.samples.size() != samples || bytes == 0)
        bench.SkipWithError("the plate's samples were not all in the message");
    bench.counters["bytes"] = static_cast<double>(bytes);
}

void exchange_hl7v2_full_plate_one_set(benchmark::State &bench)
{
    hl7v2_message(bench, one_set_plate(), 92);
}
BENCHMARK(exchange_hl7v2_full_plate_one_set)->Unit(benchmark::kMillisecond);

void exchange_hl7v2_full_plate_four_sets(benchmark::State &bench)
{
    hl7v2_message(bench, four_set_plate(), 20);
}
BENCHMARK(exchange_hl7v2_full_plate_four_sets)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace viloris::bench
