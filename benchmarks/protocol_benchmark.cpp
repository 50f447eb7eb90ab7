// The two protocols and the conclusion of a full plate: the element list
// alone, and the whole save (element list, layout, PDF, written to a file).
// The run comes from a load of a generated export, as after the menu
// command.

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "report/conclusion_writer.h"
#include "report/pdf_output.h"
#include "report/protocol_writer.h"
#include "report/report_fonts.h"

#include "catalogue/assay_catalogue.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

const QString OPERATOR = u"Сидорова А.А."_s;
const QString DATE = u"2026-12-15"_s;

RunState loaded_run(const PlateLayout &plate)
{
    return analyze_export_bytes(u"/runs/plate.csv"_s, export_bytes(Instrument::Abi7500, plate)).state;
}

using Builder = ElementList (*)(const RunState &, const QString &, const QString &);
using Writer = ProtocolWriter;

void build_document(benchmark::State &bench, Builder builder, const PlateLayout &(*plate)())
{
    const RunState state = loaded_run(plate());
    if (state.LAST_ERROR != SUCCESS)
        return bench.SkipWithError("the plate did not pass control analysis");
    for (auto _ : bench) {
        ElementList el = builder(state, OPERATOR, DATE);
        benchmark::DoNotOptimize(el.data());
    }
}

void write_protocol(benchmark::State &bench, Writer writer, const PlateLayout &(*plate)())
{
    const RunState state = loaded_run(plate());
    if (state.LAST_ERROR != SUCCESS)
        return bench.SkipWithError("the plate did not pass control analysis");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"протокол.pdf"_s);
    for (auto _ : bench) {
        const Result<void> outcome = writer(state, path, OPERATOR, DATE, std::nullopt);
        if (!outcome.has_value())
            return bench.SkipWithError(outcome.error().text.toStdString().c_str());
    }
    bench.counters["pdf_kb"] = double(QFileInfo(path).size()) / 1024;
}

// Both protocols of a plate saved one after the other, as the window's two
// menu commands do: the budget a person waits for.
void write_both_protocols(benchmark::State &bench, const PlateLayout &(*plate)())
{
    const RunState state = loaded_run(plate());
    if (state.LAST_ERROR != SUCCESS)
        return bench.SkipWithError("the plate did not pass control analysis");
    QTemporaryDir dir;
    const QString all_path = dir.filePath(u"все образцы.pdf"_s);
    const QString each_path = dir.filePath(u"по образцам.pdf"_s);
    for (auto _ : bench) {
        for (const auto &[writer, path] : {std::pair{&write_result_to_pdf, all_path},
                                           std::pair{&write_result_by_sample_to_pdf, each_path}}) {
            const Result<void> written = writer(state, path, OPERATOR, DATE, std::nullopt);
            if (!written)
                return bench.SkipWithError(written.error().text.toStdString().c_str());
        }
    }
}

// The conclusion's element list with the interpretation it is made from.
ElementList interpreted_conclusion(const RunState &state, const QString &operator_name, const QString &date)
{
    return build_conclusion_document(interpret_run(state), operator_name, date);
}

// The PDF of a protocol made in memory, without the file: the layout and the
// PDF engine alone. The disk's durable write, which write_protocol includes,
// comes on top.
void render_protocol(benchmark::State &bench, Builder builder)
{
    const RunState state = loaded_run(one_set_plate());
    if (state.LAST_ERROR != SUCCESS)
        return bench.SkipWithError("the plate did not pass control analysis");
    if (const Result<void> fonts = register_report_fonts(); !fonts)
        return bench.SkipWithError(fonts.error().text.toStdString().c_str());
    const ElementList elements = builder(state, OPERATOR, DATE);
    qsizetype bytes = 0;
    for (auto _ : bench) {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        if (!print_document(elements, buffer))
            return bench.SkipWithError("the PDF engine did not start");
        bytes = pdf.size();
    }
    bench.counters["pdf_kb"] = double(bytes) / 1024;
}

// One sample whose name is `range(0)` bytes of UTF-8, `unit` over and over
// (a full name and year of birth; or one word without a space, which breaks
// only where a line is full), and one sample more: only the name's layout
// grows with its length, and the time should grow with it in proportion.
void write_long_name_of(benchmark::State &bench, const QString &unit, Writer writer = &write_result_to_pdf)
{
    QString name;
    while (name.toUtf8().size() < bench.range(0))
        name += unit;
    name = QString::fromUtf8(name.toUtf8().left(bench.range(0))).trimmed();
    RunState state;
    state.target_results_success_dict[CYP2C19_2] = TARGET_SUCCESS;
    state.target_set.insert(CYP2C19_2);
    state.loaded_research_sets.insert(CYP2C19);
    state.total_sample_dict[name][CYP2C19_2] = {GenotypeCall::Allele1};
    state.total_sample_dict[u"B"_s][CYP2C19_2] = {GenotypeCall::Heterozygote};
    state.LAST_ERROR = SUCCESS;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"протокол.pdf"_s);
    for (auto _ : bench) {
        const Result<void> outcome = writer(state, path, OPERATOR, DATE, std::nullopt);
        if (!outcome.has_value())
            return bench.SkipWithError(outcome.error().text.toStdString().c_str());
    }
    bench.counters["pdf_kb"] = double(QFileInfo(path).size()) / 1024;
    bench.SetComplexityN(bench.range(0));
}

void write_long_name(benchmark::State &bench)
{
    write_long_name_of(bench, u"Смирнова Анна Петровна 1950 "_s);
}

// Latin letters: one byte each, so range(0) is the name's length too.
void write_unbroken_name(benchmark::State &bench)
{
    write_long_name_of(bench, u"SmirnovaAnnaPetrovna1950"_s);
}

// The same in the per-sample protocol, whose pages are made by filling the
// page before again where only the sample's row differs.
void write_unbroken_name_per_sample(benchmark::State &bench)
{
    write_long_name_of(bench, u"SmirnovaAnnaPetrovna1950"_s, &write_result_by_sample_to_pdf);
}

} // namespace

BENCHMARK_CAPTURE(render_protocol, all_samples, &build_result_document)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_protocol, per_sample, &build_result_by_sample_document)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(write_both_protocols, one_set, &one_set_plate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_both_protocols, four_sets, &four_set_plate)->Unit(benchmark::kMillisecond);

BENCHMARK(write_long_name)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(write_unbroken_name_per_sample)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(write_unbroken_name)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

BENCHMARK_CAPTURE(build_document, all_samples_one_set, &build_result_document, &one_set_plate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build_document, all_samples_four_sets, &build_result_document, &four_set_plate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build_document, per_sample_one_set, &build_result_by_sample_document, &one_set_plate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build_document, per_sample_four_sets, &build_result_by_sample_document, &four_set_plate)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(write_protocol, all_samples_one_set, &write_result_to_pdf, &one_set_plate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_protocol, all_samples_four_sets, &write_result_to_pdf, &four_set_plate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_protocol, per_sample_one_set, &write_result_by_sample_to_pdf, &one_set_plate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_protocol, per_sample_four_sets, &write_result_by_sample_to_pdf, &four_set_plate)
    ->Unit(benchmark::kMillisecond);

// The conclusion of 92 samples (one set) and of 20 samples with four sets
// each: a person waits for it as for a protocol, under a second.
BENCHMARK_CAPTURE(build_document, conclusion_one_set, &interpreted_conclusion, &one_set_plate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_protocol, conclusion_one_set, &write_conclusion_to_pdf, &one_set_plate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_protocol, conclusion_four_sets, &write_conclusion_to_pdf, &four_set_plate)
    ->Unit(benchmark::kMillisecond);

} // namespace viloris::bench
