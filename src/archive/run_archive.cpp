#include "archive/run_archive.h"

#include "archive/archive_location.h"
#include "archive/archive_settings.h"
#include "archive/archive_sql.h"
#include "archive/archive_texts.h"
#include "archive/record_hash.h"
#include "archive/server_deadline.h"
#include "genotyping/call_explanation.h"
#include "import/header_detection.h"
#include "interpretation/interpretation.h"
#include "platform/file_io.h"
#include "platform/user_account.h"
#include "platform/version.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <utility>

namespace viloris {

namespace {

// SQLite waits this long for another process's write to end before a write
// of its own fails; a recording holds the lock for milliseconds.
constexpr int SQLITE_BUSY_TIMEOUT_MS = 30000;
const QString kConnectOptions = u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(SQLITE_BUSY_TIMEOUT_MS);

// libpq waits for ever for a server that does not answer; a workstation
// should say so after a while instead. Given only when the URL names no
// service (whose file may set it) and does not set it itself.
const QString kPostgresqlConnectTimeout = u"connect_timeout=10"_s;

const QStringList kArchiveTables = {u"runs"_s, u"run_targets"_s, u"wells"_s, u"protocols"_s};
// The tables a step after the first added, and from which version on.
const std::pair<int, const char16_t *> kLaterTables[] = {{2, u"control_baselines"},
                                                         {6, u"run_interpretations"},
                                                         {6, u"interpretations_since"},
                                                         {7, u"deliveries"}};

// One step of the schema: the statements that bring an archive of version
// to_version - 1 to to_version. A new archive starts at version 0 (the
// schema_version table alone) and takes every step, so that creating an
// archive and bringing an old one forward are the same code. The types are
// those both SQLite and PostgreSQL know, except the export's bytes: BLOB in
// SQLite, BYTEA in PostgreSQL.
struct SchemaStep {
    int to_version;
    QStringList statements;
};

// On PostgreSQL the server keeps the trail: a trigger, owned by the role
// that owns the tables (whoever brings the schema forward), runs before
// every row of runs, protocols and baselines is added, whoever adds it. It takes the
// archive's write lock (so that two rows added by hand cannot both follow
// one head), and refuses a row that does not follow the chain's head (its
// id the head's plus one, its previous_hash the head's hash) or whose stamp
// is not the server's own: the transaction's now(), session_user and the
// client's address. The everyday role may only INSERT and SELECT: it can
// neither drop the trigger nor write a row under another time, role or
// address, and what it adds by hand stays attributed to it. The hash stays
// the program's (record_hash.h): the server checks what it can know (the
// stamp, the link), the hash covers it, and `archive verify` checks the
// hash; one canonical form, computed in one place.
// The server's stamp, in the form the archive stores times: the same
// expressions in the program's query and in the trigger that requires them.
const QString kServerStampTime = u"to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"_s;
const QString kServerStampClient = u"coalesce(host(inet_client_addr()), 'local')"_s;

const QString kPostgresqlStampFunction =
    u"CREATE OR REPLACE FUNCTION viloris_stamp_record() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
    u"DECLARE\n"
    u"  number BIGINT;\n"
    u"  head_id BIGINT := 0;\n"
    u"  head_hash TEXT := '';\n"
    u"  stamp TEXT := "_s +
    kServerStampTime +
    u";\n"
    u"  client TEXT := "_s +
    kServerStampClient +
    u";\n"
    u"BEGIN\n"
    u"  PERFORM pg_catalog.pg_advisory_xact_lock(%1);\n"
    u"  IF TG_TABLE_NAME = 'control_baselines' THEN number := NEW.chain_id; ELSE number := NEW.id; END IF;\n"
    u"  SELECT c.id, c.record_hash INTO head_id, head_hash FROM (\n"
    u"    SELECT id, record_hash FROM runs UNION ALL SELECT id, record_hash FROM protocols\n"
    u"    UNION ALL SELECT chain_id, record_hash FROM control_baselines WHERE chain_id IS NOT NULL) AS c\n"
    u"    ORDER BY c.id DESC LIMIT 1;\n"
    u"  IF NOT FOUND THEN head_id := 0; head_hash := ''; END IF;\n"
    u"  IF number IS DISTINCT FROM head_id + 1 OR NEW.previous_hash IS DISTINCT FROM head_hash THEN\n"
    u"    RAISE EXCEPTION USING ERRCODE = 'VL001', MESSAGE = format(\n"
    u"      'запись № %s не продолжает цепочку: последняя запись архива — № %s', number, head_id);\n"
    u"  END IF;\n"
    u"  IF NEW.stamped_at IS DISTINCT FROM stamp OR NEW.db_user IS DISTINCT FROM session_user::text\n"
    u"     OR NEW.client_addr IS DISTINCT FROM client THEN\n"
    u"    RAISE EXCEPTION USING ERRCODE = 'VL002', MESSAGE = format(\n"
    u"      'запись № %s не записана: время, пользователь и адрес записи ставит сервер (%s, %s, %s)',\n"
    u"      number, stamp, session_user, client);\n"
    u"  END IF;\n"
    u"  RETURN NEW;\n"
    u"END\n"
    u"$body$"_s.arg(ARCHIVE_PG_WRITE_LOCK_KEY);

// On PostgreSQL an interpretation goes in only with its run: the run's row
// must have been added by the same transaction (its xmin is the
// transaction's own id; the program uses no savepoints). A row added by hand
// later, to a run recorded before interpretations were stored or to one
// that lost its row, is refused; the primary key takes one per run.
const QString kPostgresqlInterpretationFunction =
    u"CREATE OR REPLACE FUNCTION viloris_interpretation_with_run() RETURNS trigger LANGUAGE plpgsql AS "
    u"$body$\n"
    u"BEGIN\n"
    u"  IF NOT EXISTS (SELECT 1 FROM runs WHERE id = NEW.run_id AND record_hash = NEW.run_record_hash\n"
    u"                 AND xmin::text::bigint = txid_current() % 4294967296) THEN\n"
    u"    RAISE EXCEPTION USING ERRCODE = 'VL003', MESSAGE = format(\n"
    u"      'интерпретация анализа № %s не записана: её записывают только вместе с анализом', NEW.run_id);\n"
    u"  END IF;\n"
    u"  RETURN NEW;\n"
    u"END\n"
    u"$body$"_s;

// On PostgreSQL a delivery goes in only through this function, which the
// owner role owns and runs as (SECURITY DEFINER): it requires the run's
// record, numbers the row under the archive's write lock and stamps it as
// the server sees it (the login role stays session_user). The trigger below
// refuses any other INSERT, the everyday role's by hand included: inside
// the function the current user is the owner, outside it the one who asks.
const QString kPostgresqlDeliveryFunction =
    u"CREATE OR REPLACE FUNCTION viloris_record_delivery(run BIGINT, run_hash TEXT, kind TEXT, "
    u"document_name TEXT, channel_name TEXT, target TEXT, digest TEXT, ack TEXT) RETURNS BIGINT "
    u"LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $body$\n"
    u"DECLARE\n"
    u"  number BIGINT;\n"
    u"BEGIN\n"
    u"  PERFORM pg_catalog.pg_advisory_xact_lock(%1);\n"
    u"  IF NOT EXISTS (SELECT 1 FROM runs WHERE id = run AND record_hash = run_hash) THEN\n"
    u"    RAISE EXCEPTION USING ERRCODE = 'VL004', MESSAGE = format(\n"
    u"      'доставка анализа № %s не записана: в архиве нет этой записи анализа', run);\n"
    u"  END IF;\n"
    u"  SELECT COALESCE(MAX(id), 0) + 1 INTO number FROM deliveries;\n"
    u"  INSERT INTO deliveries (id, run_id, run_record_hash, format, document, channel, destination, "
    u"sha256, ack_code, stamped_at, db_user, client_addr) VALUES (number, run, run_hash, kind, "
    u"document_name, channel_name, target, digest, ack, "_s +
    kServerStampTime + u", session_user, "_s + kServerStampClient +
    u");\n"
    u"  RETURN number;\n"
    u"END\n"
    u"$body$"_s;

const QString kPostgresqlDeliveryGuard =
    u"CREATE OR REPLACE FUNCTION viloris_delivery_by_archive() RETURNS trigger LANGUAGE plpgsql AS "
    u"$body$\n"
    u"BEGIN\n"
    u"  IF current_user IS DISTINCT FROM (SELECT pg_catalog.pg_get_userbyid(relowner) FROM "
    u"pg_catalog.pg_class\n"
    u"                                    WHERE oid = TG_RELID) THEN\n"
    u"    RAISE EXCEPTION USING ERRCODE = 'VL005', MESSAGE = format(\n"
    u"      'доставка анализа № %s не записана: доставки записывает только программа', NEW.run_id);\n"
    u"  END IF;\n"
    u"  RETURN NEW;\n"
    u"END\n"
    u"$body$"_s;

QList<SchemaStep> schema_steps(const QString &blob_type, bool postgresql)
{
    // Each run's interpretation (StoredInterpretation), one per run record:
    // keyed by the run's number and its record hash, so that it belongs to
    // that record alone (a row left behind by a run deleted by hand never
    // stands for the run that takes its number next); and from which run on
    // every run has one: runs recorded before this step never had one, a
    // later run without one lost it.
    QStringList interpretations = {
        u"CREATE TABLE run_interpretations (run_id BIGINT NOT NULL REFERENCES runs (id), "
        u"run_record_hash TEXT NOT NULL, knowledge_base TEXT NOT NULL, interpretation "_s +
            blob_type +
            u" NOT NULL, interpretation_sha256 TEXT NOT NULL, PRIMARY KEY (run_id, run_record_hash))"_s,
        u"CREATE TABLE interpretations_since (first_run BIGINT NOT NULL)"_s,
        u"INSERT INTO interpretations_since (first_run) SELECT COALESCE(MAX(id), 0) + 1 FROM runs"_s};
    if (postgresql) {
        interpretations +=
            {kPostgresqlInterpretationFunction,
             u"DROP TRIGGER IF EXISTS run_interpretations_with_run ON run_interpretations"_s,
             u"CREATE TRIGGER run_interpretations_with_run BEFORE INSERT ON run_interpretations "
             u"FOR EACH ROW EXECUTE FUNCTION viloris_interpretation_with_run()"_s};
    }
    // Each delivery of a run's exchange documents (DeliveryRecord), stamped
    // as the records are; outside the chain, keyed to the run's record as
    // the interpretations are.
    QStringList deliveries = {
        u"CREATE TABLE deliveries (id BIGINT NOT NULL PRIMARY KEY, run_id BIGINT NOT NULL REFERENCES runs "
        u"(id), "
        u"run_record_hash TEXT NOT NULL, format TEXT NOT NULL, document TEXT NOT NULL, channel TEXT NOT "
        u"NULL, "
        u"destination TEXT NOT NULL, sha256 TEXT NOT NULL, ack_code TEXT, stamped_at TEXT NOT NULL, "
        u"db_user TEXT NOT NULL, client_addr TEXT NOT NULL)"_s,
        u"CREATE INDEX deliveries_run ON deliveries (run_id, id)"_s};
    if (postgresql) {
        deliveries += {kPostgresqlDeliveryFunction.arg(ARCHIVE_PG_WRITE_LOCK_KEY), kPostgresqlDeliveryGuard,
                       u"DROP TRIGGER IF EXISTS deliveries_by_archive ON deliveries"_s,
                       u"CREATE TRIGGER deliveries_by_archive BEFORE INSERT ON deliveries "
                       u"FOR EACH ROW EXECUTE FUNCTION viloris_delivery_by_archive()"_s};
    }
    QStringList stamps = {u"ALTER TABLE runs ADD COLUMN stamped_at TEXT"_s,
                          u"ALTER TABLE runs ADD COLUMN db_user TEXT"_s,
                          u"ALTER TABLE runs ADD COLUMN client_addr TEXT"_s,
                          u"ALTER TABLE protocols ADD COLUMN stamped_at TEXT"_s,
                          u"ALTER TABLE protocols ADD COLUMN db_user TEXT"_s,
                          u"ALTER TABLE protocols ADD COLUMN client_addr TEXT"_s,
                          // Baselines join the chain: a number in its one
                          // sequence (their own ids overlap the runs'), a
                          // link and a hash, and the stamp. Older baselines
                          // stay outside it, chain_id NULL.
                          u"ALTER TABLE control_baselines ADD COLUMN chain_id BIGINT"_s,
                          u"CREATE UNIQUE INDEX control_baselines_chain ON control_baselines (chain_id)"_s,
                          u"ALTER TABLE control_baselines ADD COLUMN previous_hash TEXT"_s,
                          u"ALTER TABLE control_baselines ADD COLUMN record_hash TEXT"_s,
                          u"ALTER TABLE control_baselines ADD COLUMN stamped_at TEXT"_s,
                          u"ALTER TABLE control_baselines ADD COLUMN db_user TEXT"_s,
                          u"ALTER TABLE control_baselines ADD COLUMN client_addr TEXT"_s};
    if (postgresql) {
        // Replaced, not only created: the step is also taken by a database
        // whose columns were taken back out by hand.
        stamps += {kPostgresqlStampFunction,
                   u"DROP TRIGGER IF EXISTS runs_stamp ON runs"_s,
                   u"DROP TRIGGER IF EXISTS protocols_stamp ON protocols"_s,
                   u"CREATE TRIGGER runs_stamp BEFORE INSERT ON runs FOR EACH ROW "
                   u"EXECUTE FUNCTION viloris_stamp_record()"_s,
                   u"CREATE TRIGGER protocols_stamp BEFORE INSERT ON protocols FOR EACH ROW "
                   u"EXECUTE FUNCTION viloris_stamp_record()"_s,
                   u"DROP TRIGGER IF EXISTS control_baselines_stamp ON control_baselines"_s,
                   u"CREATE TRIGGER control_baselines_stamp BEFORE INSERT ON control_baselines FOR EACH ROW "
                   u"EXECUTE FUNCTION viloris_stamp_record()"_s};
    }
    return {
        {1,
         {u"CREATE TABLE runs (id BIGINT NOT NULL PRIMARY KEY, recorded_at TEXT NOT NULL, "
          u"workstation TEXT NOT NULL, os_user TEXT NOT NULL, program_version TEXT NOT NULL, "
          u"export_name TEXT NOT NULL, export_path TEXT NOT NULL, export_sha256 TEXT NOT NULL, "
          u"export_bytes "_s +
              blob_type +
              u" NOT NULL, instrument TEXT, last_error INTEGER NOT NULL, "
              u"previous_hash TEXT NOT NULL, record_hash TEXT NOT NULL)"_s,
          u"CREATE TABLE run_targets (run_id BIGINT NOT NULL REFERENCES runs (id), target TEXT NOT NULL, "
          u"status INTEGER NOT NULL, PRIMARY KEY (run_id, target))"_s,
          u"CREATE TABLE wells (run_id BIGINT NOT NULL REFERENCES runs (id), walk_order INTEGER NOT NULL, "
          u"well TEXT NOT NULL, target TEXT NOT NULL, sample TEXT NOT NULL, fam_rfu DOUBLE PRECISION NOT "
          u"NULL, "
          u"hex_rfu DOUBLE PRECISION NOT NULL, fam_cq DOUBLE PRECISION NOT NULL, "
          u"hex_cq DOUBLE PRECISION NOT NULL, call_text TEXT NOT NULL, deciding_rule TEXT, "
          u"PRIMARY KEY (run_id, walk_order))"_s,
          u"CREATE TABLE protocols (id BIGINT NOT NULL PRIMARY KEY, run_id BIGINT NOT NULL REFERENCES runs "
          u"(id), "
          u"kind TEXT NOT NULL, path TEXT NOT NULL, operator_name TEXT NOT NULL, study_date TEXT NOT NULL, "
          u"pdf_sha256 TEXT NOT NULL, recorded_at TEXT NOT NULL, previous_hash TEXT NOT NULL, "
          u"record_hash TEXT NOT NULL)"_s,
          u"CREATE INDEX wells_sample ON wells (sample)"_s,
          u"CREATE INDEX runs_recorded_at ON runs (recorded_at)"_s,
          u"CREATE INDEX run_targets_target ON run_targets (target)"_s,
          u"CREATE INDEX protocols_run ON protocols (run_id)"_s}},
        // The history of the controls: a control's wells of a target in run
        // order, a run's first record by its export, and the laboratory's
        // baselines, each setting a row of its own so that earlier ones stay
        // for the audit.
        {2,
         {u"CREATE INDEX wells_target_sample_run ON wells (target, sample, run_id)"_s,
          u"CREATE INDEX runs_export_sha256 ON runs (export_sha256, id)"_s,
          u"CREATE TABLE control_baselines (id BIGINT NOT NULL PRIMARY KEY, target TEXT NOT NULL, "
          u"control TEXT NOT NULL, metric TEXT NOT NULL, source TEXT NOT NULL, date_from TEXT, date_to TEXT, "
          u"mean DOUBLE PRECISION, sd DOUBLE PRECISION, set_at TEXT NOT NULL, workstation TEXT NOT NULL, "
          u"os_user TEXT NOT NULL)"_s,
          u"CREATE INDEX control_baselines_target ON control_baselines (target, id)"_s}},
        // Each record's identity, made before it was first tried, taken once
        // (a unique index holds any number of the NULLs older records have);
        // each call's code beside its text. The codes of older calls are
        // filled in from their texts (fill_call_codes) in the same
        // transaction.
        {3,
         {u"ALTER TABLE runs ADD COLUMN record_identity TEXT"_s,
          u"CREATE UNIQUE INDEX runs_record_identity ON runs (record_identity)"_s,
          u"ALTER TABLE protocols ADD COLUMN record_identity TEXT"_s,
          u"CREATE UNIQUE INDEX protocols_record_identity ON protocols (record_identity)"_s,
          u"ALTER TABLE wells ADD COLUMN call_code INTEGER"_s}},
        // When a record that waited in the queue was written; NULL for a
        // record written when made (every older one). The records keep the
        // time of their queueing in recorded_at.
        {4,
         {u"ALTER TABLE runs ADD COLUMN drained_at TEXT"_s,
          u"ALTER TABLE protocols ADD COLUMN drained_at TEXT"_s}},
        // Each record's stamp (RecordStamp), and on PostgreSQL the trigger
        // that makes the server its author (kPostgresqlStampFunction).
        {5, stamps},
        {6, interpretations},
        {7, deliveries},
    };
}

// The call a stored text stands for, for the target's texts as this version
// writes them; absent for a text it does not write (a text that changed
// since), which stays without a code.
std::optional<GenotypeCall> call_of_text(const QString &target, const QString &text)
{
    for (const GenotypeCall call : {GenotypeCall::Allele1, GenotypeCall::Heterozygote, GenotypeCall::Allele2,
                                    GenotypeCall::NoCall, GenotypeCall::NtcGenotype}) {
        if (call_text(call, target) == text)
            return call;
    }
    return std::nullopt;
}

// Gives the calls recorded before codes were stored their codes, one
// statement per target and text.
Result<void> fill_call_codes(const QSqlDatabase &database)
{
    QSqlQuery pairs(database);
    if (Result<void> ran = run_query(pairs, u"SELECT DISTINCT target, call_text FROM wells "
                                            u"WHERE call_code IS NULL"_s);
        !ran)
        return ran;
    QList<std::pair<QString, QString>> found;
    while (pairs.next())
        found.append({pairs.value(0).toString(), pairs.value(1).toString()});
    for (const auto &[target, text] : found) {
        const std::optional<GenotypeCall> call = call_of_text(target, text);
        if (!call)
            continue;
        QSqlQuery update(database);
        if (Result<void> ran = run_query(update,
                                         u"UPDATE wells SET call_code = ? WHERE call_code IS NULL "
                                         u"AND target = ? AND call_text = ?"_s,
                                         {call_code_value(*call), target, text});
            !ran)
            return ran;
    }
    return {};
}

Result<int> schema_version(const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (Result<void> ran = run_query(query, u"SELECT version FROM schema_version"_s); !ran)
        return tl::unexpected(ran.error());
    if (!query.next())
        return 0;
    return query.value(0).toInt();
}

// Brings the archive to ARCHIVE_SCHEMA_VERSION in one transaction, creating
// it when the file holds no table yet. The version is read again under the
// write lock: another process may have created or migrated the archive
// since this one looked.
Result<void> bring_schema_forward(const QSqlDatabase &database)
{
    if (Result<void> begun = begin_write(database); !begun)
        return begun;
    const auto failed = [&](const Error &error) {
        roll_back(database);
        return tl::unexpected(error);
    };
    const Result<QStringList> tables = table_names(database);
    if (!tables)
        return failed(tables.error());
    if (!tables->contains(u"schema_version"_s)) {
        for (const QString &sql : {u"CREATE TABLE schema_version (version INTEGER NOT NULL)"_s,
                                   u"INSERT INTO schema_version (version) VALUES (0)"_s}) {
            if (Result<void> ran = run_statement(database, sql); !ran)
                return failed(ran.error());
        }
    }
    const Result<int> version = schema_version(database);
    if (!version)
        return failed(version.error());
    for (const SchemaStep &step :
         schema_steps(is_postgresql(database) ? u"BYTEA"_s : u"BLOB"_s, is_postgresql(database))) {
        if (step.to_version <= *version)
            continue;
        for (const QString &sql : step.statements) {
            if (Result<void> ran = run_statement(database, sql); !ran)
                return failed(ran.error());
        }
    }
    if (*version < 3) {
        if (Result<void> filled = fill_call_codes(database); !filled)
            return failed(filled.error());
    }
    QSqlQuery update(database);
    if (Result<void> ran =
            run_query(update, u"UPDATE schema_version SET version = ?"_s, {ARCHIVE_SCHEMA_VERSION});
        !ran)
        return failed(ran.error());
    return commit(database);
}

// Creates the empty file of a new archive, or narrows an empty one, with
// permissions for its owner alone.
Result<void> make_owner_only_file(const QString &path)
{
    const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo::exists(path))
        return QFile::setPermissions(path, owner_only)
                   ? Result<void>()
                   : failure(ARCHIVE_CANNOT_OPEN.arg(path, u"права доступа к файлу не установлены"_s));
    QFile file(path);
    // Another program making the same new archive at this moment made the
    // file first: its permissions are its own.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, owner_only) && !QFileInfo::exists(path))
        return failure(ARCHIVE_CANNOT_OPEN.arg(path, file.errorString()));
    return {};
}

// The -wal and -shm files an earlier version left readable by others,
// narrowed to their owner when that is the archive's.
void narrow_companion_files(const QString &path)
{
    const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s}) {
        const QString companion = path + suffix;
        const QFileDevice::Permissions wider =
            QFile::permissions(companion) & ~(owner_only | QFileDevice::ReadUser | QFileDevice::WriteUser);
        if (wider && QFileInfo(companion).ownerId() == QFileInfo(path).ownerId())
            QFile::setPermissions(companion, owner_only);
    }
}

// The first rows of PRAGMA integrity_check: "ok" alone for a sound file.
Result<void> check_integrity(const QSqlDatabase &database, const QString &path)
{
    QSqlQuery query(database);
    if (!query.exec(u"PRAGMA integrity_check"_s)) {
        // Only SQLite's "corrupt" and "not a database" are damage; another
        // program writing at this moment, a full disk or a failing read is
        // no reason to send the laboratory to its backups.
        const int code = query.lastError().nativeErrorCode().toInt();
        const ErrorKind kind = sqlite_error_kind(code);
        if (kind == ErrorKind::Damaged || kind == ErrorKind::NotAnArchive)
            return failure(ErrorKind::Damaged, ARCHIVE_DAMAGED.arg(path, query.lastError().text()));
        return failure(kind, ARCHIVE_CANNOT_OPEN.arg(path, query.lastError().text()), code);
    }
    QStringList problems;
    while (query.next() && problems.size() < 3)
        problems.append(query.value(0).toString());
    if (problems != QStringList{u"ok"_s})
        return failure(ErrorKind::Damaged, ARCHIVE_DAMAGED.arg(path, problems.join(u"; "_s)));
    return {};
}

// Makes the SQLite archive opened for recording, of schema `version` (-1:
// a database without tables), ready to be written: WAL, foreign keys, the
// current schema. Only now, with the file known to be an archive (or empty),
// is anything written to it. Bringing an older archive forward rewrites every
// call it holds, once in its life: the whole file is checked first, whatever
// it was opened for.
Result<void> ready_to_write(const QSqlDatabase &database, const QString &path, int version, ArchiveUse use)
{
    if (version > 0 && version < ARCHIVE_SCHEMA_VERSION && use != ArchiveUse::Verify) {
        if (Result<void> sound = check_integrity(database, path); !sound)
            return sound;
    }
    for (const QString &pragma : {u"PRAGMA journal_mode=WAL"_s, u"PRAGMA foreign_keys=ON"_s}) {
        if (Result<void> set = run_statement(database, pragma); !set)
            return failure(set.error().kind, ARCHIVE_CANNOT_OPEN.arg(path, set.error().text),
                           set.error().number);
    }
    if (version < ARCHIVE_SCHEMA_VERSION) {
        if (Result<void> brought = bring_schema_forward(database); !brought)
            return failure(brought.error().kind, ARCHIVE_CANNOT_OPEN.arg(path, brought.error().text),
                           brought.error().number);
    }
    return {};
}

// What the file or the server's schema holds, before anything is written
// to it: a file of other bytes, a damaged database, another program's
// database, a newer archive and an archive missing its tables are refused.
// Returns the version found, -1 for a database without tables. PostgreSQL
// keeps its own pages sound (there is no integrity check to ask for): what
// is checked there is that the tables and the version are present.
Result<int> inspect_schema(const QSqlDatabase &database, const QString &path, ArchiveUse use)
{
    const bool server = is_postgresql(database);
    if (!server && use == ArchiveUse::Verify) {
        if (Result<void> sound = check_integrity(database, path); !sound)
            return tl::unexpected(sound.error());
    }
    const QString &damaged = server ? ARCHIVE_PG_DAMAGED : ARCHIVE_DAMAGED;
    const Result<QStringList> found = table_names(database);
    if (!found)
        return failure(found.error().kind, ARCHIVE_CANNOT_OPEN.arg(path, found.error().text),
                       found.error().number);
    const QStringList &tables = *found;
    if (!tables.contains(u"schema_version"_s)) {
        if (!tables.isEmpty())
            return failure(ErrorKind::NotAnArchive,
                           (server ? ARCHIVE_PG_FOREIGN : ARCHIVE_FOREIGN).arg(path));
        return -1;
    }
    const Result<int> version = schema_version(database);
    if (!version)
        return failure(ErrorKind::Damaged, damaged.arg(path, version.error().text));
    if (*version > ARCHIVE_SCHEMA_VERSION)
        return failure(
            ErrorKind::NewerSchema,
            ARCHIVE_NEWER_SCHEMA.arg(QString::number(*version), QString::number(ARCHIVE_SCHEMA_VERSION)));
    if (*version > 0) {
        for (const QString &table : kArchiveTables) {
            if (!tables.contains(table))
                return failure(ErrorKind::Damaged, damaged.arg(path, u"нет таблицы "_s + table));
        }
    }
    for (const auto &[since, table] : kLaterTables) {
        if (*version >= since && !tables.contains(QString::fromUtf16(table)))
            return failure(ErrorKind::Damaged,
                           damaged.arg(path, u"нет таблицы "_s + QString::fromUtf16(table)));
    }
    return *version;
}

// Whether there is an archive file to open: a folder is refused, an empty
// file is a new archive. The file's bytes are not read here. A file this
// process opens and closes beside SQLite drops every POSIX lock the process
// holds on it, SQLite's own among them (fcntl locks belong to the process,
// not to the descriptor): another program closing the archive then takes
// itself for its last user and removes the WAL under this process's open
// connection, whose every later statement fails with "disk I/O error".
// Whether the bytes are a database is asked of SQLite itself (sqlite_header
// below), which keeps its locks across its own opens.
Result<bool> check_existing_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (info.isDir())
        return failure(ErrorKind::NotAnArchive, ARCHIVE_CANNOT_OPEN.arg(path, u"это папка"_s));
    return info.size() > 0;
}

// Reads the database header, which writes nothing: a file of other bytes is
// refused before anything could be written to it.
Result<void> check_sqlite_header(const QSqlDatabase &database, const QString &path)
{
    QSqlQuery query(database);
    if (query.exec(u"PRAGMA schema_version"_s) && query.next())
        return {};
    const QSqlError error = query.lastError();
    const int code = error.nativeErrorCode().toInt();
    const ErrorKind kind = sqlite_error_kind(code);
    if (kind == ErrorKind::NotAnArchive)
        return failure(kind, ARCHIVE_NOT_DATABASE.arg(path));
    if (kind == ErrorKind::Damaged)
        return failure(kind, ARCHIVE_DAMAGED.arg(path, error.text()));
    return failure(kind, ARCHIVE_CANNOT_OPEN.arg(path, error.text()), code);
}

QString next_connection_name()
{
    static std::atomic<int> counter{0};
    return u"viloris-archive-"_s + QString::number(++counter);
}

} // namespace

Result<ChainHead> chain_head(const QSqlDatabase &database)
{
    ChainHead head;
    // Fixed statements, never a value: the newest of each table the chain
    // runs through.
    for (const QString &sql :
         {u"SELECT id, record_hash FROM runs ORDER BY id DESC LIMIT 1"_s,
          u"SELECT id, record_hash FROM protocols ORDER BY id DESC LIMIT 1"_s,
          u"SELECT chain_id, record_hash FROM control_baselines WHERE chain_id IS NOT NULL "
          u"ORDER BY chain_id DESC LIMIT 1"_s}) {
        QSqlQuery query(database);
        if (Result<void> ran = run_query(query, sql); !ran)
            return tl::unexpected(ran.error());
        if (query.next() && query.value(0).toLongLong() > head.id)
            head = {query.value(0).toLongLong(), query.value(1).toString()};
    }
    return head;
}

QString iso_time(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The stamp of a record about to be added, under the write lock: the
// server's own values on PostgreSQL (which its trigger requires), this
// program's on SQLite.
Result<RecordStamp> stamp_now(const QSqlDatabase &database)
{
    if (!is_postgresql(database))
        return RecordStamp{iso_time(QDateTime::currentDateTimeUtc()), operating_system_user(),
                           QSysInfo::machineHostName()};
    QSqlQuery query(database);
    if (Result<void> ran =
            run_query(query, u"SELECT "_s + kServerStampTime + u", session_user, "_s + kServerStampClient);
        !ran)
        return tl::unexpected(ran.error());
    if (!query.next())
        return failure(ErrorKind::Other, ARCHIVE_SQL_FAILED.arg(u"нет ответа на запрос штампа"_s));
    return RecordStamp{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
}

namespace {

// The run as it is stored, from the outcome: the calls from the very
// explanation that made them, the statuses in key order.
StoredRun stored_run_of(const RunOutcome &outcome, const RecordContext &context)
{
    const RunState &state = outcome.state;
    StoredRun run;
    run.summary.recorded_at = iso_time(context.recorded_at);
    if (context.drained_at)
        run.drained_at = iso_time(*context.drained_at);
    run.summary.export_name = QFileInfo(state.export_path).fileName();
    run.summary.instrument =
        outcome.export_format ? std::optional(export_format_name(*outcome.export_format)) : std::nullopt;
    run.summary.last_error = state.LAST_ERROR;
    run.summary.workstation = context.workstation;
    run.summary.os_user = context.os_user;
    run.program_version = context.program_version;
    run.export_path = state.export_path;
    run.export_sha256 = QString::fromLatin1(export_sha256(state));
    for (const auto &[target, status] : state.target_results_success_dict)
        run.targets.append(StoredTarget{target, status});
    for (const auto &[well, explanation] : outcome.explanations) {
        run.wells.append(StoredWell{
            well, explanation.target, explanation.sample, explanation.signal.fam_rfu,
            explanation.signal.hex_rfu, explanation.signal.fam_cq, explanation.signal.hex_cq,
            call_text(explanation.call, explanation.target),
            explanation.deciding_rule ? rule_id(*explanation.deciding_rule) : QString(), explanation.call});
    }
    return run;
}

// An invalid QVariant is what Qt SQL binds as NULL.
QVariant null_if_empty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

bool contains_nul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

// PostgreSQL's text cannot hold a NUL character, and libpq would end the
// text at it: the name would be stored cut short, silently. The record is
// refused instead, naming what holds the NUL. SQLite stores such texts as
// they are.
std::optional<QString> field_with_nul(const StoredRun &run)
{
    for (const StoredWell &well : run.wells) {
        if (contains_nul(well.sample))
            return u"имя образца в лунке %1"_s.arg(QString(well.well).replace(QChar(u'\0'), u"\\0"_s));
        for (const QString *text : {&well.well, &well.target, &well.call, &well.deciding_rule}) {
            if (contains_nul(*text))
                return u"лунка %1"_s.arg(QString(well.well).replace(QChar(u'\0'), u"\\0"_s));
        }
    }
    for (const StoredTarget &target : run.targets) {
        if (contains_nul(target.target))
            return u"название мишени"_s;
    }
    if (contains_nul(run.export_path) || contains_nul(run.summary.export_name))
        return u"путь к файлу выгрузки"_s;
    for (const QString *text : {&run.summary.workstation, &run.summary.os_user, &run.program_version}) {
        if (contains_nul(*text))
            return u"имя рабочего места, пользователя или версия программы"_s;
    }
    return std::nullopt;
}

std::optional<QString> field_with_nul(const ProtocolRecord &protocol)
{
    if (contains_nul(protocol.path))
        return u"путь к протоколу"_s;
    if (contains_nul(protocol.operator_name))
        return u"имя оператора"_s;
    if (contains_nul(protocol.study_date) || contains_nul(protocol.pdf_sha256))
        return u"дата исследования"_s;
    return std::nullopt;
}

Result<void> insert_run(const QSqlDatabase &database, const StoredRun &run, const QByteArray &blob,
                        const QString &identity)
{
    const RunSummary &summary = run.summary;
    QSqlQuery query(database);
    Result<void> ran =
        run_query(query,
                  u"INSERT INTO runs (id, recorded_at, workstation, os_user, program_version, export_name, "
                  u"export_path, "
                  u"export_sha256, export_bytes, instrument, last_error, previous_hash, record_hash, "
                  u"record_identity, drained_at, stamped_at, db_user, client_addr) "
                  u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                  {summary.id, summary.recorded_at, summary.workstation, summary.os_user, run.program_version,
                   summary.export_name, run.export_path, run.export_sha256, blob,
                   summary.instrument ? QVariant(*summary.instrument) : QVariant(), summary.last_error,
                   run.previous_hash, run.record_hash, identity,
                   run.drained_at ? QVariant(*run.drained_at) : QVariant(),
                   run.stamp ? QVariant(run.stamp->at) : QVariant(),
                   run.stamp ? QVariant(run.stamp->db_user) : QVariant(),
                   run.stamp ? QVariant(run.stamp->client) : QVariant()});
    if (!ran)
        return ran;
    QSqlQuery target_query(database);
    if (!target_query.prepare(u"INSERT INTO run_targets (run_id, target, status) VALUES (?, ?, ?)"_s))
        return sql_failure(target_query.lastError());
    for (const StoredTarget &target : run.targets) {
        target_query.bindValue(0, summary.id);
        target_query.bindValue(1, bindable(target.target));
        target_query.bindValue(2, target.status);
        if (!target_query.exec())
            return sql_failure(target_query.lastError());
    }
    QSqlQuery well_query(database);
    if (!well_query.prepare(
            u"INSERT INTO wells (run_id, walk_order, well, target, sample, fam_rfu, hex_rfu, "
            u"fam_cq, hex_cq, call_text, deciding_rule, call_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s))
        return sql_failure(well_query.lastError());
    for (qsizetype index = 0; index < run.wells.size(); ++index) {
        const StoredWell &well = run.wells[index];
        const QVariant values[] = {summary.id,
                                   qint64(index),
                                   well.well,
                                   well.target,
                                   well.sample,
                                   well.fam_rfu,
                                   well.hex_rfu,
                                   well.fam_cq,
                                   well.hex_cq,
                                   well.call,
                                   null_if_empty(well.deciding_rule),
                                   call_code_value(well.call_code)};
        for (int column = 0; column < int(std::size(values)); ++column)
            well_query.bindValue(column, bindable(values[column]));
        if (!well_query.exec())
            return sql_failure(well_query.lastError());
    }
    return {};
}

// The id of the record of `identity` in `table` ("runs" or "protocols"),
// read under the write lock; absent when there is none.
Result<std::optional<qint64>> record_of_identity(const QSqlDatabase &database, const QString &table,
                                                 const QString &identity)
{
    QSqlQuery query(database);
    // The table name is one of two constants, never a value.
    if (Result<void> ran =
            run_query(query, u"SELECT id FROM "_s + table + u" WHERE record_identity = ?"_s, {identity});
        !ran)
        return tl::unexpected(ran.error());
    if (!query.next())
        return std::optional<qint64>();
    return std::optional<qint64>(query.value(0).toLongLong());
}

// A record that met damage in the pages it read or wrote says so as the
// whole-file check would; its transaction was rolled back, so the file is
// as it was.
Error named_damage(Error error, const QSqlDatabase &database, const QString &path)
{
    if (error.kind == ErrorKind::Damaged)
        error.text = (is_postgresql(database) ? ARCHIVE_PG_DAMAGED : ARCHIVE_DAMAGED).arg(path, error.text);
    return error;
}

QString identity_of(const RecordContext &context)
{
    return context.record_identity.isEmpty() ? new_record_identity() : context.record_identity;
}

} // namespace

int call_code_value(GenotypeCall call)
{
    return static_cast<int>(call);
}

GenotypeCall call_of_stored(const QVariant &code, const QString &target, const QString &text)
{
    bool ok = false;
    const int value = code.toInt(&ok);
    if (!code.isNull() && ok && value >= 0 && value <= call_code_value(GenotypeCall::NtcGenotype))
        return static_cast<GenotypeCall>(value);
    return call_of_text(target, text).value_or(GenotypeCall::NoCall);
}

QString new_record_identity()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

RecordContext current_record_context()
{
    return {QDateTime::currentDateTimeUtc(), QSysInfo::machineHostName(), operating_system_user(),
            VILORIS_VERSION.toString(), new_record_identity()};
}

QString protocol_kind_id(ProtocolKind kind)
{
    return kind == ProtocolKind::AllSamples ? u"all-samples"_s : u"per-sample"_s;
}

RunArchive::Connection::Connection(QString connection_name, QString file_path)
    : name(std::move(connection_name))
    , path(std::move(file_path))
{
}

bool is_postgresql(const QSqlDatabase &database)
{
    return database.driverName() == u"QPSQL"_s;
}

Result<QStringList> table_names(const QSqlDatabase &database)
{
    if (!is_postgresql(database))
        return database.tables();
    // The tables of the schema the role's search_path resolves first: where
    // this program creates and reads them. Qt's tables() lists every schema
    // of the database.
    QSqlQuery query(database);
    if (Result<void> ran = run_query(query, u"SELECT c.relname FROM pg_catalog.pg_class c "
                                            u"WHERE c.relnamespace = to_regnamespace(current_schema()) "
                                            u"AND c.relkind IN ('r', 'p')"_s);
        !ran)
        return tl::unexpected(ran.error());
    QStringList tables;
    while (query.next())
        tables.append(query.value(0).toString());
    return tables;
}

RunArchive::Connection::~Connection()
{
    // The QSqlDatabase handle must be gone before the connection is removed.
    {
        QSqlDatabase database = QSqlDatabase::database(name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

RunArchive::RunArchive(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection))
{
}

RunArchive::RunArchive(RunArchive &&other) noexcept = default;
RunArchive &RunArchive::operator=(RunArchive &&other) noexcept = default;
RunArchive::~RunArchive() = default;

const QString &RunArchive::path() const
{
    return connection_->path;
}

RunArchive::Connection &RunArchive::connection() const
{
    return *connection_;
}

Result<RunArchive> RunArchive::open(const QString &url, ArchiveUse use)
{
    const Result<ArchiveLocation> location = parse_archive_url(url);
    if (!location)
        return tl::unexpected(location.error());
    if (location->engine == ArchiveEngine::Postgresql)
        return open_postgresql(url, *location->postgresql);
    return open_sqlite(location->path, use);
}

Result<RunArchive> RunArchive::open_sqlite(const QString &path, ArchiveUse use)
{
    // Two programs opening a new archive at the same moment: until the
    // first has switched the file to WAL, SQLite's rollback journal makes
    // one of them give up at once ("database is locked") rather than wait,
    // where waiting could deadlock. It tries again, for as long as it would
    // wait for a lock.
    QDeadlineTimer deadline(SQLITE_BUSY_TIMEOUT_MS);
    for (;;) {
        Result<RunArchive> archive = open_sqlite_once(path, use);
        if (archive || archive.error().kind != ErrorKind::Busy || deadline.hasExpired())
            return archive;
        QThread::msleep(20);
    }
}

Result<RunArchive> RunArchive::open_sqlite_once(const QString &path, ArchiveUse use)
{
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s))
        return failure(ARCHIVE_NO_DRIVER);
    const Result<bool> existed = check_existing_file(path);
    if (!existed)
        return tl::unexpected(existed.error());
    if (!*existed && !QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return failure(ErrorKind::Unreachable, ARCHIVE_CANNOT_OPEN.arg(path, u"нет такой папки"_s));
    // A file another user owns or may write (an empty one too, which would
    // be made an archive here) could hold records that user wrote in this
    // user's name: only the laboratory's configured shared archive may be
    // such a file.
    if (const std::optional<QString> foreign = foreign_file_refusal(path);
        foreign && !is_configured_shared_sqlite_archive(path))
        return failure(ErrorKind::Refused, ARCHIVE_NOT_OWN.arg(path, *foreign));
    // A new archive is made as for recording, and made its user's alone
    // before SQLite opens it: SQLite gives its -wal and -shm files, which
    // hold the same records, the mode of the database file.
    if (!*existed) {
        use = ArchiveUse::Record;
        if (Result<void> made = make_owner_only_file(path); !made)
            return tl::unexpected(made.error());
    }

    auto connection = std::make_unique<Connection>(next_connection_name(), path);
    RunArchive archive(std::move(connection));
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, archive.connection().name);
        database.setDatabaseName(path);
        database.setConnectOptions(kConnectOptions);
        if (!database.open())
            return failure(ErrorKind::Unreachable,
                           ARCHIVE_CANNOT_OPEN.arg(path, database.lastError().text()));
    }
    const QSqlDatabase database = archive.connection().database();
    if (*existed) {
        if (Result<void> header = check_sqlite_header(database, path); !header)
            return tl::unexpected(header.error());
    }
    const Result<int> version = inspect_schema(database, path, use);
    if (!version)
        return tl::unexpected(version.error());
    if (use == ArchiveUse::Read) {
        // An archive of an older schema is brought forward, which writes:
        // it is opened as for recording.
        if (*version < ARCHIVE_SCHEMA_VERSION)
            return open_sqlite_once(path, ArchiveUse::Record);
        if (Result<void> set = run_statement(database, u"PRAGMA foreign_keys=ON"_s); !set)
            return failure(set.error().kind, ARCHIVE_CANNOT_OPEN.arg(path, set.error().text),
                           set.error().number);
        return archive;
    }
    if (Result<void> ready = ready_to_write(database, path, *version, use); !ready)
        return tl::unexpected(ready.error());
    narrow_companion_files(path);
    return archive;
}

Result<RunArchive> RunArchive::open_postgresql(const QString &url, const PostgresqlLocation &location)
{
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s))
        return failure(ARCHIVE_PG_NO_DRIVER);
    auto connection = std::make_unique<Connection>(next_connection_name(), url);
    RunArchive archive(std::move(connection));
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QPSQL"_s, archive.connection().name);
        // No password is set: libpq reads the password and service files.
        database.setHostName(location.host);
        database.setPort(location.port.value_or(-1));
        database.setUserName(location.user);
        database.setDatabaseName(location.database);
        QStringList options = location.options;
        const auto names = [&](const QString &keyword) {
            return std::any_of(options.begin(), options.end(),
                               [&](const QString &option) { return option.startsWith(keyword + u'='); });
        };
        if (!names(u"service"_s) && !names(u"connect_timeout"_s))
            options.append(kPostgresqlConnectTimeout);
        database.setConnectOptions(libpq_connect_options(options));
        if (!database.open())
            return failure(ErrorKind::Unreachable,
                           ARCHIVE_CANNOT_OPEN.arg(url, database.lastError().text().trimmed()));
    }
    const QSqlDatabase database = archive.connection().database();
    // The version is read first: an archive that exists is never asked to
    // create anything, so that a role that may only INSERT and SELECT opens
    // it.
    const Result<void> ready = within_server_limit(database, ARCHIVE_PG_READ_LIMIT, [&]() -> Result<void> {
        const Result<int> version = inspect_schema(database, url, ArchiveUse::Record);
        if (!version)
            return tl::unexpected(version.error());
        if (*version < ARCHIVE_SCHEMA_VERSION) {
            if (Result<void> brought = bring_schema_forward(database); !brought)
                return failure(brought.error().kind, ARCHIVE_CANNOT_OPEN.arg(url, brought.error().text));
        }
        return {};
    });
    if (!ready)
        return tl::unexpected(ready.error());
    return archive;
}

Result<qint64> RunArchive::record_run(const RunOutcome &outcome, const RecordContext &context,
                                      const KnowledgeBase &knowledge)
{
    return within_server_limit(connection().database(), ARCHIVE_PG_RECORD_LIMIT, [&]() -> Result<qint64> {
        if (!outcome.state.export_bytes)
            return failure(ARCHIVE_NO_EXPORT_BYTES);
        // Everything but the chain's link is made before the lock is taken, so
        // that another process waits for the inserts only.
        StoredRun run = stored_run_of(outcome, context);
        const QSqlDatabase database = connection().database();
        if (is_postgresql(database)) {
            if (const std::optional<QString> field = field_with_nul(run))
                return failure(ErrorKind::Refused, ARCHIVE_PG_NUL_IN_TEXT.arg(*field));
        }
        const QByteArray blob = qCompress(*outcome.state.export_bytes);
        const QString blob_sha256 = sha256_hex(blob);
        const RunInterpretation interpretation = interpret_run(outcome.state, knowledge);
        const QByteArray interpretation_bytes = interpretation_to_stored(interpretation);

        const QString identity = identity_of(context);

        if (Result<void> begun = begin_write(database); !begun)
            return tl::unexpected(begun.error());
        const auto failed = [&](const Error &error) {
            roll_back(database);
            return tl::unexpected(named_damage(error, database, path()));
        };
        const Result<std::optional<qint64>> earlier = record_of_identity(database, u"runs"_s, identity);
        if (!earlier)
            return failed(earlier.error());
        if (*earlier) {
            roll_back(database);
            return **earlier;
        }
        const Result<ChainHead> head = chain_head(database);
        if (!head)
            return failed(head.error());
        const Result<RecordStamp> stamp = stamp_now(database);
        if (!stamp)
            return failed(stamp.error());
        run.stamp = *stamp;
        run.summary.id = head->id + 1;
        run.previous_hash = head->hash;
        run.record_hash = sha256_hex(run_canonical_form(run, blob_sha256));
        if (Result<void> inserted = insert_run(database, run, blob, identity); !inserted)
            return failed(inserted.error());
        QSqlQuery insert(database);
        if (Result<void> ran = run_query(insert,
                                         u"INSERT INTO run_interpretations (run_id, run_record_hash, "
                                         u"knowledge_base, interpretation, interpretation_sha256) "
                                         u"VALUES (?, ?, ?, ?, ?)"_s,
                                         {run.summary.id, run.record_hash, interpretation.knowledge_base,
                                          interpretation_bytes, sha256_hex(interpretation_bytes)});
            !ran)
            return failed(ran.error());
        if (Result<void> committed = commit(database); !committed)
            return tl::unexpected(named_damage(committed.error(), database, path()));
        return run.summary.id;
    });
}

Result<qint64> RunArchive::record_protocol(qint64 run_id, const ProtocolRecord &protocol,
                                           const RecordContext &context)
{
    if (is_postgresql(connection().database())) {
        if (const std::optional<QString> field = field_with_nul(protocol))
            return failure(ErrorKind::Refused, ARCHIVE_PG_NUL_IN_PROTOCOL.arg(*field));
    }
    return within_server_limit(connection().database(), ARCHIVE_PG_RECORD_LIMIT, [&]() -> Result<qint64> {
        const QSqlDatabase database = connection().database();
        if (Result<void> begun = begin_write(database); !begun)
            return tl::unexpected(begun.error());
        const auto failed = [&](const Error &error) {
            roll_back(database);
            return tl::unexpected(named_damage(error, database, path()));
        };
        const QString identity = identity_of(context);
        const Result<std::optional<qint64>> earlier = record_of_identity(database, u"protocols"_s, identity);
        if (!earlier)
            return failed(earlier.error());
        if (*earlier) {
            roll_back(database);
            return **earlier;
        }
        QSqlQuery exists(database);
        if (Result<void> ran = run_query(exists, u"SELECT id FROM runs WHERE id = ?"_s, {run_id}); !ran)
            return failed(ran.error());
        if (!exists.next())
            return failed(Error{ARCHIVE_NO_RUN.arg(QString::number(run_id)), 0, ErrorKind::Refused});
        const Result<ChainHead> head = chain_head(database);
        if (!head)
            return failed(head.error());
        StoredProtocol stored{head->id + 1, run_id, protocol, iso_time(context.recorded_at), head->hash, {}};
        if (context.drained_at)
            stored.drained_at = iso_time(*context.drained_at);
        const Result<RecordStamp> stamp = stamp_now(database);
        if (!stamp)
            return failed(stamp.error());
        stored.stamp = *stamp;
        stored.record_hash = sha256_hex(protocol_canonical_form(stored));
        QSqlQuery insert(database);
        if (Result<void> ran = run_query(
                insert,
                u"INSERT INTO protocols (id, run_id, kind, path, operator_name, study_date, "
                u"pdf_sha256, recorded_at, previous_hash, record_hash, record_identity, "
                u"drained_at, stamped_at, db_user, client_addr) "
                u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {stored.id, run_id, protocol_kind_id(protocol.kind), protocol.path, protocol.operator_name,
                 protocol.study_date, protocol.pdf_sha256, stored.recorded_at, stored.previous_hash,
                 stored.record_hash, identity, stored.drained_at ? QVariant(*stored.drained_at) : QVariant(),
                 stored.stamp->at, stored.stamp->db_user, stored.stamp->client});
            !ran)
            return failed(ran.error());
        if (Result<void> committed = commit(database); !committed)
            return tl::unexpected(named_damage(committed.error(), database, path()));
        return stored.id;
    });
}

namespace {

// Adds one delivery's row under the write lock, the run's record known to be
// there: on PostgreSQL through the owner's function, which numbers and
// stamps it (kPostgresqlDeliveryFunction); on SQLite here.
Result<qint64> insert_delivery(const QSqlDatabase &database, qint64 run_id, const QString &run_record_hash,
                               const DeliveryRecord &delivery)
{
    const QVariant ack = delivery.ack_code.isEmpty() ? QVariant() : QVariant(delivery.ack_code);
    QSqlQuery insert(database);
    if (is_postgresql(database)) {
        if (Result<void> ran = run_query(insert, u"SELECT viloris_record_delivery(?, ?, ?, ?, ?, ?, ?, ?)"_s,
                                         {run_id, run_record_hash, delivery.format, delivery.document,
                                          delivery.channel, delivery.destination, delivery.sha256, ack});
            !ran)
            return tl::unexpected(ran.error());
        if (!insert.next())
            return failure(ErrorKind::Other, ARCHIVE_SQL_FAILED.arg(u"нет номера доставки"_s));
        return insert.value(0).toLongLong();
    }
    QSqlQuery next(database);
    if (Result<void> ran = run_query(next, u"SELECT COALESCE(MAX(id), 0) + 1 FROM deliveries"_s); !ran)
        return tl::unexpected(ran.error());
    const qint64 id = next.next() ? next.value(0).toLongLong() : 1;
    const Result<RecordStamp> stamp = stamp_now(database);
    if (!stamp)
        return tl::unexpected(stamp.error());
    if (Result<void> ran =
            run_query(insert,
                      u"INSERT INTO deliveries (id, run_id, run_record_hash, format, document, "
                      u"channel, destination, sha256, ack_code, stamped_at, db_user, client_addr) "
                      u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                      {id, run_id, run_record_hash, delivery.format, delivery.document, delivery.channel,
                       delivery.destination, delivery.sha256, ack, stamp->at, stamp->db_user, stamp->client});
        !ran)
        return tl::unexpected(ran.error());
    return id;
}

} // namespace

Result<qint64> RunArchive::record_delivery(qint64 run_id, const QString &run_record_hash,
                                           const DeliveryRecord &delivery)
{
    return within_server_limit(connection().database(), ARCHIVE_PG_RECORD_LIMIT, [&]() -> Result<qint64> {
        const QSqlDatabase database = connection().database();
        if (Result<void> begun = begin_write(database); !begun)
            return tl::unexpected(begun.error());
        const auto failed = [&](const Error &error) {
            roll_back(database);
            return tl::unexpected(named_damage(error, database, path()));
        };
        QSqlQuery exists(database);
        if (Result<void> ran = run_query(exists, u"SELECT id FROM runs WHERE id = ? AND record_hash = ?"_s,
                                         {run_id, run_record_hash});
            !ran)
            return failed(ran.error());
        if (!exists.next())
            return failed(Error{ARCHIVE_NO_RUN.arg(QString::number(run_id)), 0, ErrorKind::Refused});
        const Result<qint64> id = insert_delivery(database, run_id, run_record_hash, delivery);
        if (!id)
            return failed(id.error());
        if (Result<void> committed = commit(database); !committed)
            return tl::unexpected(named_damage(committed.error(), database, path()));
        return *id;
    });
}

Result<ChainHead> RunArchive::head() const
{
    return within_server_limit(connection().database(), ARCHIVE_PG_READ_LIMIT,
                               [&] { return chain_head(connection().database()); });
}

Result<bool> RunArchive::holds(const ChainHead &link) const
{
    const Result<std::optional<ChainHead>> stored = link_of(link.id);
    if (!stored)
        return tl::unexpected(stored.error());
    return *stored && (*stored)->hash == link.hash;
}

Result<std::optional<ChainHead>> RunArchive::link_of(qint64 id) const
{
    return within_server_limit(
        connection().database(), ARCHIVE_PG_READ_LIMIT, [&]() -> Result<std::optional<ChainHead>> {
            // Fixed statements, never a value: each table the chain runs
            // through.
            for (const QString &sql : {u"SELECT record_hash FROM runs WHERE id = ?"_s,
                                       u"SELECT record_hash FROM protocols WHERE id = ?"_s,
                                       u"SELECT record_hash FROM control_baselines WHERE chain_id = ?"_s}) {
                QSqlQuery query(connection().database());
                if (Result<void> ran = run_query(query, sql, {id}); !ran)
                    return tl::unexpected(ran.error());
                if (query.next())
                    return std::optional<ChainHead>(ChainHead{id, query.value(0).toString()});
            }
            return std::optional<ChainHead>();
        });
}

Result<QString> file_sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return failure(file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

Result<bool> protocol_file_matches(const ProtocolRecord &protocol)
{
    const Result<QString> actual = file_sha256(protocol.path);
    if (!actual)
        return tl::unexpected(actual.error());
    return *actual == protocol.pdf_sha256;
}

QVariant bindable(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QString && value.toString().isNull())
        return QVariant(u""_s);
    return value;
}

ErrorKind sqlite_error_kind(int code)
{
    switch (code & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return ErrorKind::Busy;
    case 8: // SQLITE_READONLY
        return ErrorKind::ReadOnly;
    case 11: // SQLITE_CORRUPT
        return ErrorKind::Damaged;
    case 13: // SQLITE_FULL
        return ErrorKind::Full;
    case 14: // SQLITE_CANTOPEN
        return ErrorKind::Unreachable;
    case 26: // SQLITE_NOTADB
        return ErrorKind::NotAnArchive;
    default:
        return ErrorKind::Other;
    }
}

namespace {

// PostgreSQL's SQLSTATE: its class (the first two characters) says the kind.
ErrorKind postgresql_error_kind(const QString &state)
{
    if (state == u"55P03"_s || state == u"40P01"_s || state == u"40001"_s)
        return ErrorKind::Busy; // a lock not had in time (lock_timeout), a deadlock, a conflict
    if (state == u"57014"_s)
        return ErrorKind::NoAnswer; // a statement past statement_timeout
    if (state.startsWith(u"VL"_s))
        return ErrorKind::Refused; // the archive's own trigger: a row off the chain, a stamp not the server's
    if (state.startsWith(u"08"_s) || state.startsWith(u"57P"_s))
        return ErrorKind::Unreachable; // the connection failed, the server is going down
    if (state.startsWith(u"53"_s))
        return ErrorKind::Full; // disk full, out of memory or connections
    if (state == u"42501"_s || state == u"25006"_s)
        return ErrorKind::ReadOnly; // no privilege to write, a read-only transaction
    if (state.startsWith(u"XX"_s))
        return ErrorKind::Damaged; // internal error, data corrupted
    return ErrorKind::Other;
}

} // namespace

tl::unexpected<Error> sql_failure(const QSqlError &error)
{
    // The engine's own code travels as the number (SQLite's result code;
    // PostgreSQL's SQLSTATE, five characters, only where it is all digits),
    // its meaning as the kind.
    const QString code = error.nativeErrorCode();
    ErrorKind kind = code.size() == 5 ? postgresql_error_kind(code) : sqlite_error_kind(code.toInt());
    // Qt's SQLite driver calls every failed step a connection error, a busy
    // file included: the code decides first, the type only where the code
    // says nothing (a PostgreSQL connection that broke has none).
    if (kind == ErrorKind::Other && error.type() == QSqlError::ConnectionError)
        kind = ErrorKind::Unreachable;
    return failure(kind, ARCHIVE_SQL_FAILED.arg(error.text()), code.toInt());
}

Result<void> run_query(QSqlQuery &query, const QString &sql, std::initializer_list<QVariant> values)
{
    if (!query.prepare(sql))
        return sql_failure(query.lastError());
    int index = 0;
    for (const QVariant &value : values)
        query.bindValue(index++, bindable(value));
    if (!query.exec())
        return sql_failure(query.lastError());
    return {};
}

Result<void> run_statement(const QSqlDatabase &database, const QString &sql)
{
    QSqlQuery query(database);
    if (!query.exec(sql))
        return sql_failure(query.lastError());
    return {};
}

Result<void> begin_write(const QSqlDatabase &database)
{
    if (!is_postgresql(database))
        return run_statement(database, u"BEGIN IMMEDIATE"_s);
    // A transaction-scoped advisory lock needs no privilege on any table
    // (LOCK TABLE ... IN EXCLUSIVE MODE would need UPDATE), so the
    // everyday role that may only INSERT and SELECT takes it; it is let go
    // at COMMIT or ROLLBACK, and by the server when the connection dies.
    if (Result<void> begun = run_statement(database, u"BEGIN"_s); !begun)
        return begun;
    // The server's own limits, for this transaction only: the wait for the
    // write lock (another workstation stopped inside its transaction, a
    // session that holds the lock) and for any one statement. A server that
    // does not answer at all is the client's to give up on
    // (archive/server_deadline.h); its watch, ARCHIVE_PG_RECORD_LIMIT, is
    // longer, so that a server that answers says why itself.
    for (const QString &limit :
         {u"SET LOCAL lock_timeout = '5s'"_s, u"SET LOCAL statement_timeout = '8s'"_s}) {
        if (Result<void> limited = run_statement(database, limit); !limited) {
            roll_back(database);
            return limited;
        }
    }
    Result<void> locked = run_statement(
        database, u"SELECT pg_catalog.pg_advisory_xact_lock(%1)"_s.arg(ARCHIVE_PG_WRITE_LOCK_KEY));
    if (!locked)
        roll_back(database);
    return locked;
}

Result<void> begin_read(const QSqlDatabase &database)
{
    // PostgreSQL's default READ COMMITTED takes a new snapshot per
    // statement; REPEATABLE READ keeps one for the whole walk, as SQLite's
    // read transaction does.
    return run_statement(database, is_postgresql(database)
                                       ? u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s
                                       : u"BEGIN"_s);
}

Result<void> commit(const QSqlDatabase &database)
{
    Result<void> committed = run_statement(database, u"COMMIT"_s);
    if (!committed)
        roll_back(database);
    return committed;
}

void roll_back(const QSqlDatabase &database)
{
    QSqlQuery query(database);
    query.exec(u"ROLLBACK"_s);
}

} // namespace viloris
