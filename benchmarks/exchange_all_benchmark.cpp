// The budget of the exchange formats: FHIR, HL7 v2 and VCF of a full plate
// together, through the one path both front ends take (exchange_documents),
// under 50 ms. The formats' own benchmarks beside this one say which of
// them the time goes to.

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "export/exchange_document.h"
#include "interpretation/interpretation.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

void all_formats(benchmark::State &bench, const PlateLayout &plate)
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
        documents = 0;
        for (const ExchangeFormat format : {ExchangeFormat::Fhir, ExchangeFormat::Hl7v2, ExchangeFormat::Vcf})
            documents += exchange_documents(format, run).size();
        benchmark::DoNotOptimize(documents);
    }
    // A bundle, a VCF and an outside-call file per sample, one message.
    if (documents != 3 * interpretation.samples.size() + 1)
        bench.SkipWithError("not every document of the plate was made");
}

void exchange_all_formats_full_plate_one_set(benchmark::State &bench)
{
    all_formats(bench, one_set_plate());
}
BENCHMARK(exchange_all_formats_full_plate_one_set)->Unit(benchmark::kMillisecond);

void exchange_all_formats_full_plate_four_sets(benchmark::State &bench)
{
    all_formats(bench, four_set_plate());
}
BENCHMARK(exchange_all_formats_full_plate_four_sets)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace viloris::bench
