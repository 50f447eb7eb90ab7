// The check of a newly loaded run against an archive of 100,000 runs: the
// identity of its test samples and Westgard's rules for its controls, as
// the window makes it after every load. Goal: under 50 ms.
//
// The archive is made from the 60 runs of the tests' planted history,
// copied by SQL in one transaction to 100,000 runs (their chain is not
// whole, which the check does not read): each copy an export of its own
// (its SHA-256 made distinct), its controls' readings moved a little from
// copy to copy so that every baseline has a spread, its patients' names
// carrying one of 10,000 suffixes, so that a name is in ten runs.

#include "planted_history.h"

#include "analysis/run_outcome.h"
#include "archive/control_history.h"
#include "archive/run_archive.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

constexpr int kArchiveRuns = 100000;

bool fill(const QString &path)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
    database.setDatabaseName(path);
    bool filled = database.open();
    {
        QSqlQuery query(database);
        const QString numbers =
            u"WITH RECURSIVE n(k) AS (SELECT %1 UNION ALL SELECT k + 1 FROM n WHERE k < %2) "_s
                .arg(testing_support::PLANTED_RUNS + 1)
                .arg(kArchiveRuns);
        // Copy k is a copy of planted run 1 + k % 60.
        const QString source = u"(1 + n.k % %1)"_s.arg(testing_support::PLANTED_RUNS);
        const QString shifted = u"CASE WHEN %1 < 255 THEN %1 + ((n.k % 13) - 6) * 0.01 ELSE %1 END"_s;
        filled =
            filled && query.exec(u"BEGIN"_s) &&
            query.exec(numbers +
                       u"INSERT INTO runs SELECT n.k, recorded_at, workstation, os_user, program_version, "
                       u"export_name, export_path, export_sha256 || '-' || n.k, export_bytes, instrument, "
                       u"last_error, previous_hash, record_hash, NULL FROM runs, n WHERE runs.id = "_s +
                       source) &&
            query.exec(numbers +
                       u"INSERT INTO run_targets SELECT n.k, target, status FROM run_targets, n "
                       u"WHERE run_targets.run_id = "_s +
                       source) &&
            query.exec(numbers +
                       u"INSERT INTO wells SELECT n.k, walk_order, well, target, "
                       u"CASE WHEN sample IN ('PKO-1', 'PKO-2', 'PKO-3', 'NTC') THEN sample "
                       u"ELSE sample || '#' || (n.k % 10000) END, "
                       u"fam_rfu + ((n.k % 11) - 5), hex_rfu + ((n.k % 7) - 3), "_s +
                       shifted.arg(u"fam_cq"_s) + u", "_s + shifted.arg(u"hex_cq"_s) +
                       u", call_text, deciding_rule, call_code FROM wells, n WHERE wells.run_id = "_s +
                       source) &&
            query.exec(u"COMMIT"_s) && query.exec(u"ANALYZE"_s);
        query.finish();
    }
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"fill"_s);
    return filled;
}

void check_run_against_100000_runs(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"archive.sqlite"_s);
    {
        RunArchive archive = RunArchive::open(path).value();
        for (int run = 1; run <= testing_support::PLANTED_RUNS; ++run) {
            const RunOutcome outcome = analyze_export_bytes(testing_support::planted_export_name(run),
                                                            testing_support::planted_export(run));
            if (!archive.record_run(outcome, current_record_context())) {
                state.SkipWithError("record_run failed");
                return;
            }
        }
    }
    if (!fill(path)) {
        state.SkipWithError("filling the archive failed");
        return;
    }
    // As the window looks: opened for reading, kept open from load to load.
    const RunArchive archive = RunArchive::open(path, ArchiveUse::Read).value();
    // Run 55 with a new name: its mix-up is found among the copies.
    const RunOutcome loaded =
        analyze_export_bytes(u"new.txt"_s, testing_support::planted_export(55) + "\r\n");
    qsizetype findings = 0;
    for (auto _ : state) {
        const Result<CrossRunFindings> checked = check_run_against_archive(archive, loaded);
        findings = checked ? checked->identity.size() + checked->controls.size() : -1;
        benchmark::DoNotOptimize(findings);
    }
    state.counters["findings"] = double(findings);
}
BENCHMARK(check_run_against_100000_runs)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

} // namespace viloris::bench
