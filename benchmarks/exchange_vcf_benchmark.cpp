// What the VCF export of a full plate costs once the run is analysed and
// interpreted: a VCF and an outside-call file for each test sample. The
// three exchange formats together have 50 ms a plate.

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "export/exchange_document.h"
#include "interpretation/interpretation.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

void write_vcf_files(benchmark::State &bench, const PlateLayout &plate)
{
    const RunOutcome outcome = analyze_export_bytes(u"/runs/"_s + export_file_name(Instrument::Abi7500),
                                                    export_bytes(Instrument::Abi7500, plate));
    const RunInterpretation interpretation = interpret_run(outcome.state);
    const ExchangeRun run{outcome, interpretation, u"Оператор"_s, u"2027-01-04"_s,
                          QDateTime(QDate(2027, 1, 4), QTime(9, 30), Qt::UTC)};
    qsizetype documents = 0;
    for (auto _ : bench) {
        const QList<ExchangeDocument> written = vcf_documents(run);
        documents = written.size();
        benchmark::DoNotOptimize(written.constFirst().bytes.size());
    }
    if (interpretation.samples.isEmpty() || documents != interpretation.samples.size() * 2)
        bench.SkipWithError("not every sample got its two files");
}

// 92 test samples of one target: 184 files of one record each.
void exchange_vcf_full_plate_one_set(benchmark::State &bench)
{
    write_vcf_files(bench, one_set_plate());
}
BENCHMARK(exchange_vcf_full_plate_one_set)->Unit(benchmark::kMillisecond);

// 20 test samples with four genes each.
void exchange_vcf_full_plate_four_sets(benchmark::State &bench)
{
    write_vcf_files(bench, four_set_plate());
}
BENCHMARK(exchange_vcf_full_plate_four_sets)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace viloris::bench
