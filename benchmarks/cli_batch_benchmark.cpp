// The command line as a laboratory information system uses it: one analyze
// of a full plate as a whole process (start-up included), and a day's 200
// exports analysed in one process against 200 separate processes. The two
// batch figures run side by side in one run, so their ratio is fair on a
// loaded machine too.

#include "plate_exports.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

constexpr int BATCH_SIZE = 200;

// 200 copies of a full one-set plate (the 7500's CSV) in a temporary folder.
struct BatchFolder {
    QTemporaryDir dir;
    QStringList exports;

    BatchFolder()
    {
        const QByteArray bytes = export_bytes(Instrument::Abi7500, one_set_plate());
        for (int k = 0; k < BATCH_SIZE; ++k) {
            const QString path = dir.filePath(u"plate-%1.csv"_s.arg(k, 3, 10, QChar(u'0')));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
            exports.append(path);
        }
    }
};

const BatchFolder &batch_folder()
{
    static const BatchFolder folder;
    return folder;
}

bool run_cli(const QStringList &arguments)
{
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(VILORIS_CLI), arguments);
    return cli.waitForFinished(300000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
}

void analyze_one_process(benchmark::State &bench)
{
    const QString plate = batch_folder().exports.first();
    for (auto _ : bench) {
        if (!run_cli({u"analyze"_s, plate, u"--json"_s}))
            return bench.SkipWithError("viloris-cli failed");
    }
}

void batch_in_one_process(benchmark::State &bench)
{
    const QStringList arguments =
        QStringList{u"analyze"_s} + batch_folder().exports + QStringList{u"--json"_s};
    for (auto _ : bench) {
        if (!run_cli(arguments))
            return bench.SkipWithError("viloris-cli failed");
    }
    bench.SetItemsProcessed(bench.iterations() * BATCH_SIZE);
}

void batch_in_separate_processes(benchmark::State &bench)
{
    for (auto _ : bench) {
        for (const QString &plate : batch_folder().exports) {
            if (!run_cli({u"analyze"_s, plate, u"--json"_s}))
                return bench.SkipWithError("viloris-cli failed");
        }
    }
    bench.SetItemsProcessed(bench.iterations() * BATCH_SIZE);
}

} // namespace

BENCHMARK(analyze_one_process)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(batch_in_one_process)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(batch_in_separate_processes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace viloris::bench
