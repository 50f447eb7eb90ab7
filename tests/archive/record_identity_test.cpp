// A record is taken once: the identity it was made with comes back as the
// same record, however often it is sent (a queue drained again after a
// crash, a commit whose answer was lost). Calls are kept as their codes,
// which re-analysis compares; an archive of the schema before both is
// brought forward with its calls' codes filled in.
#include "archive/archive_queue.h"
#include "archive/reanalysis.h"
#include "archive/record_hash.h"
#include "archive_engines.h"
#include "interpretation/interpretation.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;
using namespace viloris::testing_support;

namespace {

RecordContext identified(const QString &identity)
{
    RecordContext context = fixed_context();
    context.record_identity = identity;
    return context;
}

ProtocolRecord a_protocol()
{
    return {ProtocolKind::AllSamples, u"/out/p.pdf"_s, u"Сидорова"_s, u"2026-12-15"_s, u"ab"_s.repeated(32)};
}

using ExactlyOnce = OnEngine;

TEST_P(ExactlyOnce, ARecordSentAgainIsTheSameRecord)
{
    RunArchive archive = site.open();
    const RunOutcome outcome = analyze_export(fixture(u"cli_passing.txt"_s));
    const qint64 first = archive.record_run(outcome, identified(u"run-a"_s)).value();
    EXPECT_EQ(archive.record_run(outcome, identified(u"run-a"_s)).value(), first) << "sent again";
    const qint64 other = archive.record_run(outcome, identified(u"run-b"_s)).value();
    EXPECT_NE(other, first) << "the same export analysed again is another record";

    const qint64 protocol = archive.record_protocol(first, a_protocol(), identified(u"protocol-a"_s)).value();
    EXPECT_EQ(archive.record_protocol(first, a_protocol(), identified(u"protocol-a"_s)).value(), protocol);
    // Without an identity every record is a new one, as before identities.
    EXPECT_NE(archive.record_run(outcome, fixed_context()).value(),
              archive.record_run(outcome, fixed_context()).value());

    EXPECT_EQ(archive.list_runs()->size(), 4);
    EXPECT_EQ(archive.protocols_of_run(first)->size(), 1);
    const ChainReport chain = archive.verify_chain().value();
    EXPECT_TRUE(chain.whole());
    EXPECT_EQ(chain.records, 5);
}

TEST_P(ExactlyOnce, TheEngineRefusesASecondRecordOfOneIdentity)
{
    // Whatever a program does, the archive's own unique index holds: a
    // second row of one identity is refused by the engine itself.
    {
        RunArchive archive = site.open();
        archive.record_run(analyze_export(fixture(u"cli_passing.txt"_s)), identified(u"twice"_s)).value();
    }
    QString statement =
        u"INSERT INTO runs (id, recorded_at, workstation, os_user, program_version, export_name, "
        u"export_path, "
        u"export_sha256, export_bytes, instrument, last_error, previous_hash, record_hash, record_identity) "
        u"SELECT 2, recorded_at, workstation, os_user, program_version, export_name, export_path, "
        u"export_sha256, export_bytes, instrument, last_error, previous_hash, record_hash, record_identity "
        u"FROM runs WHERE id = 1"_s;
    if (site.engine == Engine::Sqlite) {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"twice"_s);
        {
            database.setDatabaseName(site.url);
            ASSERT_TRUE(database.open());
            QSqlQuery query(database);
            EXPECT_FALSE(query.exec(statement));
            EXPECT_TRUE(query.lastError().text().contains(u"UNIQUE"_s))
                << query.lastError().text().toStdString();
            database.close();
        }
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"twice"_s);
    } else {
        // The archive's trigger, which would refuse the row first for not
        // following the chain, is off for this session: the unique index
        // alone decides.
        QString why;
        EXPECT_FALSE(
            site.server->sql(u"SET session_replication_role = replica; "_s + statement, why, site.database));
        EXPECT_TRUE(why.contains(u"runs_record_identity"_s)) << why.toStdString();
    }
    EXPECT_EQ(site.open().list_runs()->size(), 1);
}

// The schema before identities and codes: an archive of today with both
// (and the queue's mark of schema 4, the stamps of schema 5, the
// interpretations of schema 6 and the deliveries of schema 7) taken out
// again, as the version before wrote it.
const QStringList kBackToSchema2 = {u"DROP TABLE deliveries"_s,
                                    u"DROP TABLE run_interpretations"_s,
                                    u"DROP TABLE interpretations_since"_s,
                                    u"DROP INDEX control_baselines_chain"_s,
                                    u"ALTER TABLE control_baselines DROP COLUMN chain_id"_s,
                                    u"ALTER TABLE control_baselines DROP COLUMN previous_hash"_s,
                                    u"ALTER TABLE control_baselines DROP COLUMN record_hash"_s,
                                    u"ALTER TABLE control_baselines DROP COLUMN stamped_at"_s,
                                    u"ALTER TABLE control_baselines DROP COLUMN db_user"_s,
                                    u"ALTER TABLE control_baselines DROP COLUMN client_addr"_s,
                                    u"ALTER TABLE runs DROP COLUMN stamped_at"_s,
                                    u"ALTER TABLE runs DROP COLUMN db_user"_s,
                                    u"ALTER TABLE runs DROP COLUMN client_addr"_s,
                                    u"ALTER TABLE protocols DROP COLUMN stamped_at"_s,
                                    u"ALTER TABLE protocols DROP COLUMN db_user"_s,
                                    u"ALTER TABLE protocols DROP COLUMN client_addr"_s,
                                    u"ALTER TABLE runs DROP COLUMN drained_at"_s,
                                    u"ALTER TABLE protocols DROP COLUMN drained_at"_s,
                                    u"DROP INDEX runs_record_identity"_s,
                                    u"ALTER TABLE runs DROP COLUMN record_identity"_s,
                                    u"DROP INDEX protocols_record_identity"_s,
                                    u"ALTER TABLE protocols DROP COLUMN record_identity"_s,
                                    u"ALTER TABLE wells DROP COLUMN call_code"_s,
                                    u"UPDATE schema_version SET version = 2"_s};

// The records' hashes as the version before made them: without the stamp
// the columns taken out held, linked anew. Runs 1 to `runs`, then the
// protocols after them.
QStringList hashes_without_stamps(const RunArchive &archive, qint64 runs)
{
    QStringList updates;
    QString previous;
    for (qint64 id = 1; id <= runs; ++id) {
        StoredRun run = archive.run(id).value();
        run.stamp.reset();
        run.previous_hash = previous;
        previous = sha256_hex(run_canonical_form(run, sha256_hex(qCompress(run.export_bytes))));
        updates.append(u"UPDATE runs SET previous_hash = '%1', record_hash = '%2' WHERE id = %3"_s.arg(
            run.previous_hash, previous, QString::number(id)));
    }
    for (qint64 id = 1; id <= runs; ++id) {
        const QList<StoredProtocol> protocols = archive.protocols_of_run(id).value();
        for (StoredProtocol protocol : protocols) {
            protocol.stamp.reset();
            protocol.previous_hash = previous;
            previous = sha256_hex(protocol_canonical_form(protocol));
            updates.append(
                u"UPDATE protocols SET previous_hash = '%1', record_hash = '%2' WHERE id = %3"_s.arg(
                    protocol.previous_hash, previous, QString::number(protocol.id)));
        }
    }
    return updates;
}

TEST_P(ExactlyOnce, AnArchiveOfTheSchemaBeforeGetsTheCodesOfItsCalls)
{
    QList<StoredWell> recorded;
    {
        RunArchive archive = site.open();
        for (const char *name :
             {"cli_passing.txt", "abi7500_run.csv", "cfx96_ru_cp1251.txt", "cli_partial.txt"})
            record_fixture(archive, QString::fromUtf8(name));
        archive.record_protocol(1, a_protocol(), fixed_context()).value();
        for (qint64 id = 1; id <= 4; ++id)
            recorded.append(archive.run(id)->wells);
    }
    site.tamper(hashes_without_stamps(site.open(), 4) + kBackToSchema2);
    RunArchive archive = site.open();
    QList<StoredWell> migrated;
    for (qint64 id = 1; id <= 4; ++id)
        migrated.append(archive.run(id)->wells);
    EXPECT_EQ(migrated, recorded) << "every call has the code it was recorded with";
    // Stored, not only read back from the texts: a copy of the codes into a
    // column that takes no NULL goes through.
    site.tamper({u"CREATE TABLE codes_check (code INTEGER NOT NULL)"_s,
                 u"INSERT INTO codes_check SELECT call_code FROM wells"_s});
    QSet<GenotypeCall> seen;
    for (const StoredWell &well : migrated)
        seen.insert(well.call_code);
    EXPECT_EQ(seen.size(), 5) << "the fixtures hold every kind of call";
    EXPECT_TRUE(archive.verify_chain()->whole());
    // The runs of before had no interpretation, and say so; that is no fault.
    const ReanalysisReport before = reanalyse_archive(archive).value();
    EXPECT_TRUE(before.all_good());
    EXPECT_EQ(before.runs_before_interpretations, 4);
    EXPECT_EQ(before.interpretations_checked, 0);
    for (qint64 id = 1; id <= 4; ++id) {
        const StoredRun run = archive.run(id).value();
        EXPECT_TRUE(run.recorded_before_interpretations) << id;
        EXPECT_FALSE(run.interpretation.has_value()) << id;
    }
    // Identities work from now on, and every new run has its interpretation.
    const RunOutcome outcome = analyze_export(fixture(u"cli_passing.txt"_s));
    const qint64 after = archive.record_run(outcome, identified(u"after"_s)).value();
    EXPECT_EQ(archive.record_run(outcome, identified(u"after"_s)).value(), after);
    const StoredRun recorded_after = archive.run(after).value();
    EXPECT_FALSE(recorded_after.recorded_before_interpretations);
    ASSERT_TRUE(recorded_after.interpretation.has_value());
    EXPECT_EQ(recorded_after.interpretation->stored, interpretation_to_stored(interpret_run(outcome.state)));
    const ReanalysisReport later = reanalyse_archive(archive).value();
    EXPECT_TRUE(later.all_good());
    EXPECT_EQ(later.runs_before_interpretations, 4);
    EXPECT_EQ(later.interpretations_checked, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExactlyOnce, kEngines, engine_test_name);

// A genotype whose text a later version words otherwise is the same call:
// re-analysis compares the codes, and lists a call that changed with the
// texts of both.
using IdentityByCode = OnEngine;

TEST_P(IdentityByCode, AReWordedTextIsNoChangedCall)
{
    RunArchive archive = site.open();
    record_fixture(archive, u"cli_passing.txt"_s);
    StoredRun stored = archive.run(1).value();
    for (StoredWell &well : stored.wells)
        well.call = u"«"_s + well.call + u"»"_s;
    ReanalysisReport reworded;
    compare_with_new_analysis(stored, reworded);
    EXPECT_TRUE(reworded.call_changes.isEmpty());

    stored.wells[0].call_code =
        stored.wells[0].call_code == GenotypeCall::Allele1 ? GenotypeCall::Allele2 : GenotypeCall::Allele1;
    ReanalysisReport changed;
    compare_with_new_analysis(stored, changed);
    ASSERT_EQ(changed.call_changes.size(), 1);
    EXPECT_EQ(changed.call_changes[0].well, stored.wells[0].well);
    EXPECT_EQ(changed.call_changes[0].stored_call, stored.wells[0].call);
}

INSTANTIATE_TEST_SUITE_P(Engines, IdentityByCode, kEngines, engine_test_name);

} // namespace

namespace {

// The server drops the workstation's connection between two loads (a
// restart, an administrator, a network gone for a moment): the recorder
// opens a new connection once and records, rather than queueing the run on
// a connection that is dead. A server that is gone for good still queues.
TEST(Reconnecting, AConnectionTheServerDroppedIsOpenedAnewOnce)
{
    ArchiveSite site;
    make_site(site, Engine::Postgresql);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;
    QTemporaryDir queue;
    ArchiveRecorder recorder(queue.filePath(u"queue"_s));
    const RunOutcome outcome = analyze_export(fixture(u"cli_passing.txt"_s));
    ASSERT_TRUE(recorder.record_run(site.url, outcome, fixed_context()).run.archive_id.has_value());

    QString why;
    ASSERT_TRUE(site.server->sql(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                 u"WHERE datname = '%1' AND pid <> pg_backend_pid()"_s.arg(site.database),
                                 why))
        << why.toStdString();
    const RecordingReport second = recorder.record_run(site.url, outcome, fixed_context());
    EXPECT_FALSE(second.not_recorded.has_value()) << second.not_recorded.value_or(Error{}).text.toStdString();
    EXPECT_EQ(second.run.archive_id, 2);
    EXPECT_EQ(recorder.queue().size(), 0);
    EXPECT_EQ(site.open().list_runs()->size(), 2);
}

} // namespace
