// The run archive on SQLite: recording one analysed plate with a durable
// commit (WAL, synchronous FULL: each commit is on disk before it returns),
// and a sample's history in an archive of 10,000 runs.

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "archive/run_archive.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

RunOutcome four_set_outcome()
{
    return analyze_export_bytes(export_file_name(Instrument::Cfx96English),
                                export_bytes(Instrument::Cfx96English, four_set_plate()));
}

void archive_record_run(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"archive.sqlite"_s);
    RunArchive archive = RunArchive::open(path).value();
    const RunOutcome outcome = four_set_outcome();
    RecordContext context = current_record_context();
    qint64 runs = 0;
    for (auto _ : state) {
        // A record of an identity the archive holds is not made again.
        context.record_identity = new_record_identity();
        if (!archive.record_run(outcome, context)) {
            state.SkipWithError("record_run failed");
            return;
        }
        ++runs;
    }
    // What a run weighs on disk, the WAL folded in.
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"size"_s);
        database.setDatabaseName(path);
        database.open();
        QSqlQuery(u"PRAGMA wal_checkpoint(TRUNCATE)"_s, database);
        database.close();
    }
    QSqlDatabase::removeDatabase(u"size"_s);
    state.counters["bytes_per_run"] = double(QFileInfo(path).size()) / double(runs);
}
BENCHMARK(archive_record_run)->Unit(benchmark::kMillisecond);

// 10,000 runs of 96 wells, made from one recorded run by SQL in one
// transaction (their chain is not whole, which a lookup does not read);
// each run's samples carry one of 1,000 suffixes, so a name is in ten runs.
void archive_sample_lookup(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"archive.sqlite"_s);
    RunArchive archive = RunArchive::open(path).value();
    const qint64 first = archive.record_run(four_set_outcome(), current_record_context()).value();
    const QString sample = archive.run(first)->wells.last().sample + u"#423"_s;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
        database.setDatabaseName(path);
        database.open();
        QSqlQuery query(database);
        const QString numbers =
            u"WITH RECURSIVE n(k) AS (SELECT 2 UNION ALL SELECT k + 1 FROM n WHERE k < 10000) "_s;
        const bool filled =
            query.exec(u"BEGIN"_s) && query.exec(u"UPDATE wells SET sample = sample || '#1'"_s) &&
            query.exec(numbers +
                       u"INSERT INTO runs SELECT n.k, recorded_at, workstation, os_user, program_version, "
                       u"export_name, export_path, export_sha256, export_bytes, instrument, last_error, "
                       u"previous_hash, record_hash, NULL FROM runs, n WHERE runs.id = 1"_s) &&
            query.exec(
                numbers +
                u"INSERT INTO wells SELECT n.k, walk_order, well, target, "
                u"substr(sample, 1, instr(sample, '#')) || (n.k % 1000), fam_rfu, hex_rfu, "
                u"fam_cq, hex_cq, call_text, deciding_rule, call_code FROM wells, n WHERE wells.run_id = 1"_s) &&
            query.exec(u"COMMIT"_s);
        query.finish();
        database.close();
        if (!filled) {
            state.SkipWithError("filling the archive failed");
            return;
        }
    }
    QSqlDatabase::removeDatabase(u"fill"_s);
    qsizetype calls = 0;
    for (auto _ : state) {
        const Result<QList<SampleCall>> history = archive.sample_history(sample);
        calls = history ? history->size() : -1;
        benchmark::DoNotOptimize(calls);
    }
    state.counters["calls_found"] = double(calls);
    state.counters["archive_mb"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(archive_sample_lookup)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace viloris::bench
