// Recording into an archive of 100,000 runs, on SQLite and on a real
// PostgreSQL server: what one export of a batch costs the archive, from
// opening it for recording to the check across runs. Goal: under 50 ms more
// than into an empty archive, on either engine.
//
// One iteration is what `viloris-cli report --archive` does for an export:
// open the archive for recording, record the run, record its protocol, check
// the run against the archive (the identity of its samples, Westgard's rules
// for its controls). The runs recorded stay in the archive, so each
// iteration meets the head of a growing chain.
//
// The archive is made from one recorded full plate (one research set: four
// controls and 92 patients, 96 wells) and its protocol, copied by SQL in one
// transaction to N runs and N protocols (their chain is not whole, which
// none of this reads): each copy an export of its own (its SHA-256 and
// record identity distinct), a minute after the one before, its controls'
// readings moved a little from copy to copy, its patients' names carrying
// one of N / 2 suffixes, so that a name is in two runs.
//
// SQLite's archive is filled once into a file under the system's temporary
// folder, named for its size and its schema, and copied for each benchmark
// run, so that reruns start in seconds. PostgreSQL gets a server of its own
// (tests/archive/test_postgres_server.h, fsync off as in the tests), filled
// on the server by the same copies; without the server programs it is
// skipped with a message.

#include "plate_exports.h"

#include "analysis/run_outcome.h"
#include "archive/control_history.h"
#include "archive/run_archive.h"
#include "archive/test_postgres_server.h"
#include "trends/control_metrics.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace viloris::bench {

namespace {

RunOutcome plate_outcome()
{
    return analyze_export_bytes(export_file_name(Instrument::Cfx96English),
                                export_bytes(Instrument::Cfx96English, one_set_plate()));
}

ProtocolRecord protocol_of(const QString &folder)
{
    return {ProtocolKind::AllSamples, QDir(folder).filePath(u"протокол.pdf"_s), u"Сидорова А.А."_s,
            u"2027-01-04"_s, QString(64, u'a')};
}

// The statements that copy run 1 and protocol 1 to runs and protocols 2 to
// `runs`, in the order of their ids. The numbers are a recursive common
// table expression for SQLite, generate_series for PostgreSQL.
QStringList copy_statements(int runs, bool postgresql)
{
    const QString numbers =
        postgresql ? u"generate_series(2, %1) AS n(k)"_s.arg(runs)
                   : u"(WITH RECURSIVE s(k) AS (SELECT 2 UNION ALL SELECT k + 1 FROM s WHERE k < %1) "
                     u"SELECT k FROM s) AS n"_s.arg(runs);
    const QString text = postgresql ? u"::text"_s : QString();
    const QString time = postgresql
                             ? u"to_char(timestamp '2026-01-01' + n.k * interval '1 minute', "
                               u"'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"_s
                             : u"strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || n.k || ' minutes')"_s;
    const QString shifted = u"CASE WHEN w.%1 < 255 THEN w.%1 + ((n.k % 13) - 6) * 0.01 ELSE w.%1 END"_s;
    const QStringList controls = trend_controls();
    const QString control_list = u"'"_s + controls.join(u"', '"_s) + u"'"_s;
    return {
        u"INSERT INTO runs (id, recorded_at, workstation, os_user, program_version, export_name, "
        u"export_path, export_sha256, export_bytes, instrument, last_error, previous_hash, record_hash, "
        u"record_identity) SELECT n.k, "_s +
            time +
            u", r.workstation, r.os_user, r.program_version, r.export_name, r.export_path, "
            u"r.export_sha256 || '-' || n.k"_s +
            text +
            u", r.export_bytes, r.instrument, r.last_error, r.previous_hash, r.record_hash, 'copy-' || n.k"_s +
            text + u" FROM "_s + numbers + u" CROSS JOIN runs r WHERE r.id = 1"_s,
        u"INSERT INTO run_targets (run_id, target, status) SELECT n.k, t.target, t.status "
        u"FROM "_s +
            numbers + u" CROSS JOIN run_targets t WHERE t.run_id = 1"_s,
        u"INSERT INTO wells (run_id, walk_order, well, target, sample, fam_rfu, hex_rfu, fam_cq, hex_cq, "
        u"call_text, deciding_rule, call_code) SELECT n.k, w.walk_order, w.well, w.target, "
        u"CASE WHEN w.sample IN ("_s +
            control_list + u") THEN w.sample ELSE w.sample || '#' || (n.k % "_s + QString::number(runs / 2) +
            u")"_s + text + u" END, w.fam_rfu + ((n.k % 11) - 5), w.hex_rfu + ((n.k % 7) - 3), "_s +
            shifted.arg(u"fam_cq"_s) + u", "_s + shifted.arg(u"hex_cq"_s) +
            u", w.call_text, w.deciding_rule, w.call_code FROM "_s + numbers +
            u" CROSS JOIN wells w WHERE w.run_id = 1"_s,
        // Protocols take the ids after the runs', one for each run.
        u"INSERT INTO protocols (id, run_id, kind, path, operator_name, study_date, pdf_sha256, "
        u"recorded_at, previous_hash, record_hash, record_identity) SELECT "_s +
            QString::number(runs) +
            u" + n.k, n.k, p.kind, p.path, p.operator_name, p.study_date, p.pdf_sha256, p.recorded_at, "
            u"p.previous_hash, p.record_hash, 'copy-protocol-' || n.k"_s +
            text + u" FROM "_s + numbers + u" CROSS JOIN protocols p WHERE p.run_id = 1"_s,
    };
}

// Records the plate and its protocol into the new archive at `url`, then
// copies them to `runs` runs through the connection named `connection`,
// added but not yet open.
bool fill(const QString &url, int runs, const QString &connection, QString &why)
{
    {
        Result<RunArchive> archive = RunArchive::open(url);
        if (!archive) {
            why = archive.error().text;
            return false;
        }
        const Result<qint64> run = archive->record_run(plate_outcome(), current_record_context());
        if (!run ||
            !archive->record_protocol(*run, protocol_of(QDir::tempPath()), current_record_context())) {
            why = u"the first run was not recorded"_s;
            return false;
        }
    }
    if (runs <= 1)
        return true;
    QSqlDatabase database = QSqlDatabase::database(connection);
    const bool postgresql = database.driverName() == u"QPSQL"_s;
    QSqlQuery query(database);
    QStringList statements = {u"BEGIN"_s};
    statements += copy_statements(runs, postgresql);
    statements += {u"COMMIT"_s, u"ANALYZE"_s};
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            why = statement.left(80) + u": "_s + query.lastError().text();
            return false;
        }
    }
    return true;
}

// A plain connection to the SQLite file, for the copies.
bool fill_sqlite(const QString &path, int runs, QString &why)
{
    const QString name = u"scale-fill"_s;
    bool filled = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        database.setDatabaseName(path);
        filled = fill(path, runs, name, why);
        if (filled)
            QSqlQuery(u"PRAGMA wal_checkpoint(TRUNCATE)"_s, QSqlDatabase::database(name));
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return filled;
}

// The filled SQLite archive of `runs` runs: made once under the temporary
// folder, copied into `folder` for this run of the benchmark.
std::optional<QString> sqlite_archive(int runs, const QString &folder, QString &why)
{
    const QString cached =
        QDir(QDir::tempPath())
            .filePath(u"viloris-benchmark-archive-%1-runs-schema-%2-v1.sqlite"_s.arg(runs).arg(
                ARCHIVE_SCHEMA_VERSION));
    if (!QFileInfo::exists(cached)) {
        const QString making = cached + u".making"_s;
        QFile::remove(making);
        if (!fill_sqlite(making, runs, why) || !QFile::rename(making, cached)) {
            QFile::remove(making);
            return std::nullopt;
        }
    }
    const QString path = QDir(folder).filePath(u"archive.sqlite"_s);
    if (!QFile::copy(cached, path)) {
        why = u"the cached archive was not copied"_s;
        return std::nullopt;
    }
    // The copy's permissions are the owner's, as the program's are.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// The process's PostgreSQL server and the databases filled in it, by size.
struct PostgresqlSite {
    std::unique_ptr<test::TestPostgresServer> server;
    std::map<int, QString> urls;
};

PostgresqlSite &postgresql_site()
{
    static PostgresqlSite site;
    return site;
}

std::optional<QString> postgresql_archive(int runs, QString &why)
{
    PostgresqlSite &site = postgresql_site();
    if (!site.server) {
        auto server = std::make_unique<test::TestPostgresServer>();
        if (!server->start(why))
            return std::nullopt;
        site.server = std::move(server);
        // Stopped while the application still stands: the server's
        // programs run as QProcesses.
        qAddPostRoutine([] { postgresql_site() = {}; });
    }
    if (const auto found = site.urls.find(runs); found != site.urls.end())
        return found->second;
    const QString database = u"archive_%1"_s.arg(runs);
    if (!site.server->sql(u"CREATE DATABASE "_s + database, why))
        return std::nullopt;
    const QString url =
        u"postgresql://%1@%2:%3/%4"_s.arg(test::TestPostgresServer::SUPERUSER, site.server->host())
            .arg(site.server->port())
            .arg(database);
    const QString name = u"scale-fill-pg"_s;
    bool filled = false;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        connection.setHostName(site.server->host());
        connection.setPort(site.server->port());
        connection.setUserName(test::TestPostgresServer::SUPERUSER);
        connection.setDatabaseName(database);
        filled = fill(url, runs, name, why);
        connection.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!filled)
        return std::nullopt;
    site.urls[runs] = url;
    return url;
}

// What each step of one export took, summed over the iterations.
struct StepTimes {
    double open = 0, run = 0, protocol = 0, check = 0;
};

// One export of a batch: open, record the run and its protocol, check it.
bool record_once(const QString &url, const RunOutcome &outcome, const QString &folder, qsizetype &findings,
                 StepTimes &times)
{
    QElapsedTimer clock;
    clock.start();
    const auto lap = [&clock](double &sum) {
        sum += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
    };
    Result<RunArchive> archive = RunArchive::open(url, ArchiveUse::Record);
    if (!archive)
        return false;
    lap(times.open);
    const Result<qint64> run = archive->record_run(outcome, current_record_context());
    if (!run)
        return false;
    lap(times.run);
    if (!archive->record_protocol(*run, protocol_of(folder), current_record_context()))
        return false;
    lap(times.protocol);
    const Result<CrossRunFindings> checked = check_run_against_archive(*archive, outcome);
    if (!checked)
        return false;
    lap(times.check);
    findings = checked->identity.size() + checked->controls.size();
    return true;
}

void record_into_archive(benchmark::State &state, bool postgresql)
{
    const int runs = int(state.range(0));
    QTemporaryDir folder;
    QString why;
    if (postgresql && !test::TestPostgresServer::available())
        return state.SkipWithError(
            QString(u"PostgreSQL skipped: "_s + test::TestPostgresServer::unavailable_reason())
                .toStdString()
                .c_str());
    const std::optional<QString> url =
        postgresql ? postgresql_archive(runs, why) : sqlite_archive(runs, folder.path(), why);
    if (!url)
        return state.SkipWithError(QString(u"the archive was not made: "_s + why).toStdString().c_str());
    // A loaded export of its own: its samples are the plate's, its SHA-256
    // is none of the archive's.
    const RunOutcome outcome =
        analyze_export_bytes(u"new.txt"_s, export_bytes(Instrument::Cfx96English, one_set_plate()) + "\r\n");
    qsizetype findings = -1;
    StepTimes times;
    for (auto _ : state) {
        if (!record_once(*url, outcome, folder.path(), findings, times))
            return state.SkipWithError("recording failed");
    }
    state.counters["findings"] = double(findings);
    // Milliseconds of each step, per export.
    const auto per_export = [&](double sum) { return benchmark::Counter(sum / double(state.iterations())); };
    state.counters["open_ms"] = per_export(times.open);
    state.counters["run_ms"] = per_export(times.run);
    state.counters["protocol_ms"] = per_export(times.protocol);
    state.counters["check_ms"] = per_export(times.check);
}

void record_into_archive_sqlite(benchmark::State &state)
{
    record_into_archive(state, false);
}
void record_into_archive_postgresql(benchmark::State &state)
{
    record_into_archive(state, true);
}

// The whole-file check that `archive verify` opens with, of the same
// archive: what every opening for recording cost before it was left to
// verify.
void open_for_verify_sqlite(benchmark::State &state)
{
    QTemporaryDir folder;
    QString why;
    const std::optional<QString> path = sqlite_archive(int(state.range(0)), folder.path(), why);
    if (!path)
        return state.SkipWithError(QString(u"the archive was not made: "_s + why).toStdString().c_str());
    for (auto _ : state) {
        if (!RunArchive::open(*path, ArchiveUse::Verify))
            return state.SkipWithError("the archive did not open");
    }
    state.counters["archive_mb"] = double(QFileInfo(*path).size()) / 1e6;
}

} // namespace

BENCHMARK(record_into_archive_sqlite)->Arg(1)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(record_into_archive_postgresql)->Arg(1)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(open_for_verify_sqlite)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace viloris::bench
