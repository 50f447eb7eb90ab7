#pragma once

// The run archive: an append-only record of every analysis of an export and
// of every protocol issued from one, kept for audits. Records are only ever
// added; each carries the hash of the record before it (one chain over runs
// and protocols, in the order they were added) and its own hash over its
// fields (archive/record_hash.h), so that a changed, deleted or reordered
// record is found by verify_chain().
//
// The engine is SQLite through Qt SQL, or a PostgreSQL server shared by
// several workstations; the schema and every statement use only SQL both
// accept, with bound values, so that the engines differ only in opening,
// locking and the type of the export's bytes.

#include "analysis/run_outcome.h"
#include "catalogue/genotype_call.h"
#include "interpretation/knowledge_base.h"
#include "platform/result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace viloris {

struct PostgresqlLocation;

// The schema this program writes. An archive of an older schema is brought
// forward on opening; a newer one is refused.
inline constexpr int ARCHIVE_SCHEMA_VERSION = 7;

// Who recorded, where and with what, and the record's identity: taken from
// the system by current_record_context() when a record is made.
struct RecordContext {
    QDateTime recorded_at; // UTC
    QString workstation;   // QSysInfo::machineHostName()
    QString os_user;       // the account's name, from the system (operating_system_user)
    QString program_version;
    // Made with the record, before it is first tried, and kept with it
    // wherever it waits: the archive takes a record of one identity once,
    // so that sending it again (a queue drained again after a crash between
    // the commit and the entry's removal, a commit whose answer was lost)
    // adds nothing. Empty: the archive gives the record one of its own.
    QString record_identity;
    // Set only for a record written from the queue: when it was written.
    // The record keeps the time, place and user of its queueing above; this
    // says, in the archive and under the record's hash, that it went
    // through the queue (schema 4). Absent: written when it was made.
    std::optional<QDateTime> drained_at;

    friend bool operator==(const RecordContext &, const RecordContext &) = default;
};

// A new record identity: a random UUID, without braces.
QString new_record_identity();

// The context now: the current UTC time, this machine, this user, this
// program's version, and a new record identity.
RecordContext current_record_context();

// One called well as the recording analysis made it.
struct StoredWell {
    QString well;
    QString target; // canonical key
    QString sample; // as the call was filed
    double fam_rfu = 0.0;
    double hex_rfu = 0.0;
    double fam_cq = 0.0;
    double hex_cq = 0.0;
    QString call;          // its display text, as the protocols print it
    QString deciding_rule; // rule_id() of the rule that gave it; empty when none held
    // The call itself: what re-analysis and the checks across runs compare,
    // so that a genotype's text may change without the archive's meaning.
    GenotypeCall call_code = GenotypeCall::NoCall;

    friend bool operator==(const StoredWell &, const StoredWell &) = default;
};

struct StoredTarget {
    QString target;
    int status = 0; // TargetStatus

    friend bool operator==(const StoredTarget &, const StoredTarget &) = default;
};

struct RunSummary {
    qint64 id = 0;
    QString recorded_at; // ISO-8601 UTC with milliseconds, as stored
    QString export_name; // the export's file name
    std::optional<QString> instrument;
    int last_error = NOT_YET_ANALYZED;
    QString workstation;
    QString os_user;
    // The run's targets that did not pass (failed quality control or failed
    // on load), counted from its stored statuses when it is listed; part of
    // no record.
    int targets_not_passed = 0;
};

// When a record was written, as whom and from where, stamped by the archive
// itself and not by the program that asked (schema 5): on PostgreSQL the
// server's now() at the transaction's start, session_user and the client's
// address (inet_client_addr(), "local" for a Unix socket), which a trigger
// owned by the owner role requires of every row; on SQLite, which has no
// server, the program's clock, the account it runs as and the computer's
// name, all taken in RunArchive itself. Under the record's hash.
struct RecordStamp {
    QString at;      // ISO-8601 UTC with ms
    QString db_user; // PostgreSQL: the login role; SQLite: the OS account
    QString client;  // PostgreSQL: the client's address; SQLite: the host name
    friend bool operator==(const RecordStamp &, const RecordStamp &) = default;
};

// The interpretation of a run's genotypes as it was made when the run was
// recorded (schema 6): the knowledge base's version, the stored form
// (interpretation_to_stored) and its SHA-256, lower-case hex. Part of no
// chain record: it is derived from the run's export, whose bytes the chain
// covers, and `archive verify` derives it again (reanalysis.h).
struct StoredInterpretation {
    QString knowledge_base;
    QByteArray stored;
    QString sha256;

    friend bool operator==(const StoredInterpretation &, const StoredInterpretation &) = default;
};

struct StoredRun {
    RunSummary summary;
    QString program_version;
    QString export_path;
    QString export_sha256;       // lower-case hex of the original bytes
    QByteArray export_bytes;     // decompressed: the export exactly as analysed
    QList<StoredTarget> targets; // in key order
    QList<StoredWell> wells;     // in the walk order of the calls
    QString previous_hash;
    QString record_hash;
    // When a record that waited in the queue was written (RecordContext::
    // drained_at), as stored; absent for one written when made.
    std::optional<QString> drained_at;
    // Absent for a record written before schema 5.
    std::optional<RecordStamp> stamp;
    // Absent for a run recorded before the archive stored interpretations
    // (recorded_before_interpretations), and for one that lost its row.
    std::optional<StoredInterpretation> interpretation;
    // The run was recorded before the archive was brought to schema 6: it
    // never had an interpretation. A later run without one lost it.
    bool recorded_before_interpretations = false;
};

// One delivery of a run's exchange document (schema 7): a file written into
// a folder the LIS watches, or an HL7 v2 message the LIS acknowledged over
// MLLP. Part of no chain record (it names the run by its number and its
// record hash, as the interpretation does); on PostgreSQL a row goes in only
// through the archive's own function, which stamps it as the server sees it.
struct DeliveryRecord {
    QString format;      // "fhir", "hl7v2", "vcf"
    QString document;    // the file's name, or the message's control ID (MSH-10)
    QString channel;     // "folder" or "mllp"
    QString destination; // the folder's path, or "host:port"
    QString sha256;      // of the bytes sent, lower-case hex
    QString ack_code;    // MLLP: the acknowledgement's code (MSA-1); empty for a folder

    friend bool operator==(const DeliveryRecord &, const DeliveryRecord &) = default;
};

struct StoredDelivery {
    qint64 id = 0;
    qint64 run_id = 0;
    QString run_record_hash;
    DeliveryRecord delivery;
    RecordStamp stamp;
};

enum class ProtocolKind { AllSamples, PerSample };
QString protocol_kind_id(ProtocolKind kind); // "all-samples", "per-sample"

struct ProtocolRecord {
    ProtocolKind kind = ProtocolKind::AllSamples;
    QString path;
    QString operator_name;
    QString study_date;
    QString pdf_sha256; // lower-case hex of the file as written
};

struct StoredProtocol {
    qint64 id = 0;
    qint64 run_id = 0;
    ProtocolRecord protocol;
    QString recorded_at;
    QString previous_hash;
    QString record_hash;
    std::optional<QString> drained_at; // as StoredRun's
    std::optional<RecordStamp> stamp;  // as StoredRun's
};

// A run recorded from an export, as the queue's check reads it.
struct RecordedRun {
    qint64 id = 0;
    QString recorded_at;
    QString workstation;
    QString os_user;
    QString export_sha256;
    QString record_identity; // empty for a record of schema 2 or older
};

// One call a sample got: in which run, when, from which file, and whether
// its target passed quality control in that run.
struct SampleCall {
    qint64 run_id = 0;
    QString recorded_at;
    QString export_name;
    QString target;
    QString well;
    QString call;
    GenotypeCall call_code = GenotypeCall::NoCall;
    // The target's status in the run (TARGET_NOT_ANALYZED when the run has
    // none for it) and the run's LAST_ERROR.
    TargetStatus target_status = TARGET_NOT_ANALYZED;
    int last_error = NOT_YET_ANALYZED;
    // The run's protocols printed the call (target_reported): the target
    // and the run passed. Any other call was left out of them.
    bool reported = false;
};

// Whether a call's target passed quality control in its run, in words:
// "пройден", "не пройден", "ошибка загрузки", "не проанализирована", or
// "пройден, анализ не пройден" for a target that passed in a run that did not.
QString sample_call_qc_text(const SampleCall &call);

// Every given criterion must hold; an absent one admits every run. Dates
// are local days (platform/local_days.h) of recorded_at, both ends included.
struct RunFilter {
    std::optional<QDate> from;
    std::optional<QDate> to;
    std::optional<QString> target; // a run with a status for it
    std::optional<QString> sample; // a run with a called well of it, compared exactly
};

// The table of a record of the chain.
enum class ChainTable { Runs, Protocols, Baselines };

// What verify_chain found about one record: its own hash does not match its
// fields, or its link does not match the record before it. A record may
// have both.
struct ChainBreak {
    ChainTable table = ChainTable::Runs;
    qint64 record_id = 0;
    QString text;

    friend bool operator==(const ChainBreak &, const ChainBreak &) = default;
};
// Numbers from `first_missing` to `last_missing` that no record holds,
// between two records that do (ids are one sequence over runs and
// protocols, given without holes).
struct ChainGap {
    qint64 first_missing = 0;
    qint64 last_missing = 0;
    QString text;

    friend bool operator==(const ChainGap &, const ChainGap &) = default;
};
// How many records the walk read, every break in chain order and every gap
// in ascending order; nothing in either list when the chain is whole.
struct ChainReport {
    qint64 records = 0;
    QList<ChainBreak> breaks;
    QList<ChainGap> gaps;

    bool whole() const { return breaks.isEmpty() && gaps.isEmpty(); }
};

// The newest link of the chain: the highest record number over runs and
// protocols, and its hash; 0 and no hash for an empty archive.
struct ChainHead {
    qint64 id = 0;
    QString hash;
    friend bool operator==(const ChainHead &, const ChainHead &) = default;
};

// What an archive is opened for.
//
// Record is for everything that writes a record or a setting: the file's
// header and schema are read, nothing more, so that opening takes the same
// few milliseconds at any size. Damage in the pages a record reads or
// writes is found by SQLite as it meets it; the record then fails as
// damaged and its transaction leaves the file as it was.
//
// Read is for looking only (lists, a run, a sample's history): as Record,
// and nothing is written, not even the journal mode; SQLite still refuses
// to read pages it finds corrupt.
//
// Verify is Record after the whole-file check (PRAGMA integrity_check),
// whose time grows with the archive (seconds at 100,000 runs): for
// `archive verify`, and for `archive import`, whose many records outweigh
// it. PostgreSQL keeps its own pages sound and has no such check.
enum class ArchiveUse { Record, Read, Verify };

class RunArchive {
public:
    // Opens the archive that `url` names (archive/archive_location.h),
    // creating a new SQLite file with the current schema when there is none,
    // or the schema in an empty PostgreSQL database (which needs a role that
    // may CREATE in it; an existing archive is opened without creating
    // anything, so a role with SELECT and INSERT alone is enough). A server
    // that cannot be reached or refuses the login fails with its text.
    // Refuses, leaving the file exactly as it was: a file that is not an
    // SQLite database, one whose integrity check fails (ArchiveUse::Verify),
    // a database without the archive's tables, an archive of a newer
    // schema. A folder or file that cannot be reached or written fails with
    // the system's text. The file gets user-only permissions when it is
    // created, and the WAL journal, so that readers never wait for a writer.
    //
    // `use` says what the archive is opened for (ArchiveUse).
    static Result<RunArchive> open(const QString &url, ArchiveUse use = ArchiveUse::Record);

    RunArchive(RunArchive &&other) noexcept;
    RunArchive &operator=(RunArchive &&other) noexcept;
    RunArchive(const RunArchive &) = delete;
    RunArchive &operator=(const RunArchive &) = delete;
    ~RunArchive();

    // The SQLite file, or the PostgreSQL archive's URL as given.
    const QString &path() const;

    // Records one analysis: the run, its per-target statuses, its called
    // wells and the interpretation of its genotypes under `knowledge`
    // (interpret_run; every run has one, a run that did not pass with no
    // samples), in one transaction that takes the archive's write lock first,
    // so that two processes recording at once are put one after the other
    // and the chain stays whole; a failure leaves nothing. Returns the new
    // record's id. Fails for an outcome without export bytes (the export
    // could not be read). A run of the context's identity that the archive
    // holds already is not recorded again: its id is returned.
    Result<qint64> record_run(const RunOutcome &outcome, const RecordContext &context,
                              const KnowledgeBase &knowledge = builtin_knowledge_base());

    // Records a protocol written from run `run_id`, as the next link of the
    // chain. Fails for a run id the archive does not hold. A protocol of the
    // context's identity that the archive holds already gives its id.
    Result<qint64> record_protocol(qint64 run_id, const ProtocolRecord &protocol,
                                   const RecordContext &context);

    // Records one delivery of run `run_id`, whose record has the hash
    // `run_record_hash`; fails (ErrorKind::Refused) when the archive holds no
    // such record. Each call adds one row, stamped by the archive as its
    // records are (RecordStamp). Returns the row's number.
    Result<qint64> record_delivery(qint64 run_id, const QString &run_record_hash,
                                   const DeliveryRecord &delivery);
    // The deliveries of run `run_id` in the order recorded.
    Result<QList<StoredDelivery>> deliveries_of_run(qint64 run_id) const;

    // Runs in the order they were recorded.
    Result<QList<RunSummary>> list_runs(const RunFilter &filter = {}) const;
    // Everything stored of one run; fails with ARCHIVE_NO_RUN for an id it
    // does not hold.
    Result<StoredRun> run(qint64 id) const;
    // Every call the sample name ever got, in the order recorded (by run,
    // then by well in walk order). Names are compared exactly as stored.
    Result<QList<SampleCall>> sample_history(const QString &sample) const;
    Result<QList<StoredProtocol>> protocols_of_run(qint64 run_id) const;
    // The first recorded protocol whose file had this SHA-256 (lower-case
    // hex); absent when no protocol of the archive had it.
    Result<std::optional<StoredProtocol>> protocol_with_pdf_sha256(const QString &sha256) const;
    // The runs recorded from an export of this SHA-256, and the run of this
    // identity (when not empty) whatever its export, in id order.
    Result<QList<RecordedRun>> runs_of_export(const QString &export_sha256,
                                              const QString &record_identity = {}) const;

    // Walks every record in the order added and checks its own hash, its
    // link to the record before it and that no number is missing between
    // it and the record before it; it goes on after a break, so that every
    // one is reported. A record's link is checked against the hash stored in
    // the record before it, so one changed record is one break, not a break
    // of every record after it. A deleted last record cannot be seen this
    // way: nothing after it points to it, and no number after it is missing.
    Result<ChainReport> verify_chain() const;

    // The chain's newest link, and whether the chain holds a given link
    // (record `link.id`, a run or a protocol, with hash `link.hash`).
    Result<ChainHead> head() const;
    Result<bool> holds(const ChainHead &link) const;
    // The link of record `id` (a run or a protocol) as the archive stores it:
    // its number and its hash; absent when no record has that number.
    Result<std::optional<ChainHead>> link_of(qint64 id) const;

    // The connection, for the archive's own sources.
    struct Connection;
    Connection &connection() const;

private:
    explicit RunArchive(std::unique_ptr<Connection> connection);
    static Result<RunArchive> open_sqlite(const QString &path, ArchiveUse use);
    static Result<RunArchive> open_sqlite_once(const QString &path, ArchiveUse use);
    static Result<RunArchive> open_postgresql(const QString &url, const PostgresqlLocation &location);
    std::unique_ptr<Connection> connection_;
};

// Whether a protocol's stored hash is the hash of its fields as stored: its
// own part of verify_chain's check, without the walk.
bool protocol_record_holds(const StoredProtocol &protocol);

// Whether the file at `protocol.path` still has the SHA-256 recorded for it;
// fails when it cannot be read.
Result<bool> protocol_file_matches(const ProtocolRecord &protocol);

// The SHA-256 of a file's bytes, lower-case hex; fails when it cannot be read.
Result<QString> file_sha256(const QString &path);

} // namespace viloris
