// verify's reading of a protocol: the structure walk and the check of the
// saved form must stay linear in the file, whatever it holds. Two shapes grow
// with N: a protocol with N later updates (each one a cross-reference
// section to walk), and a writer's file of N objects (each table entry's
// offset is checked). Google Benchmark fits the complexity; oN is the goal.

#include "pdf/pdf_document_info.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

// A writer's file of `objects` small objects plus the information object,
// with the program's update.
QByteArray saved_protocol(int objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int k = 1; k <= objects + 1; ++k) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(k) + " 0 obj\n" +
               (k == 1 ? QByteArray("<< /Type /Catalog >>") : QByteArray("<< /Producer (Qt) >>")) +
               "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) +
           " /Root 1 0 R /Info 2 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    const QString keywords = export_trace_keywords(u"run.txt"_s, QByteArray(64, 'a'));
    return with_pdf_document_info(pdf, {{"Keywords", keywords}}).value_or(QByteArray());
}

void read_objects(benchmark::State &bench)
{
    const QByteArray pdf = saved_protocol(int(bench.range(0)));
    for (auto _ : bench)
        benchmark::DoNotOptimize(read_saved_pdf_document_info(pdf));
    bench.SetComplexityN(bench.range(0));
}

void read_later_updates(benchmark::State &bench)
{
    QByteArray pdf = saved_protocol(10);
    // Appended here rather than by the update writer, which reads the whole
    // chain each time and would make the set-up quadratic.
    qint64 previous = pdf.mid(pdf.lastIndexOf("startxref") + 10).split('\n').first().toLongLong();
    for (int k = 0; k < bench.range(0); ++k) {
        const qsizetype object = pdf.size();
        pdf += "2 0 obj\n<< /Title (edited) >>\nendobj\n";
        const qsizetype xref = pdf.size();
        pdf += "xref\n2 1\n" + QByteArray::number(object).rightJustified(10, '0') +
               " 00000 n \ntrailer\n<< /Size 13 /Root 1 0 R /Info 2 0 R /Prev " +
               QByteArray::number(previous) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        previous = xref;
    }
    for (auto _ : bench)
        benchmark::DoNotOptimize(read_saved_pdf_document_info(pdf));
    bench.SetComplexityN(bench.range(0));
}

} // namespace

BENCHMARK(read_objects)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_later_updates)
    ->RangeMultiplier(10)
    ->Range(10, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace viloris::bench
