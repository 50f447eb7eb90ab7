#pragma once

// Records that the archive could not take when they were made (it was
// unreachable, locked, read-only, full, damaged or of a newer schema), kept
// on this workstation until the next connection that works, so that no
// analysis and no issued protocol goes unrecorded.
//
// Each waiting entry is one JSON file in the queue folder, written whole or
// not at all (write_file_atomically), named by a sequence number
// ("000000000007.json") that gives the order the entries were made in:
//   {"format": 1,
//    "run": {"export_name", "export_bytes" (base64), "context"},  — a run not yet recorded
//    "run_id", "export_sha256",   — or: the run is in the archive already, with this id
//    "protocols": [{"kind", "path", "operator_name", "study_date", "pdf_sha256", "context"}],
//    "mac"}  — HMAC-SHA256 of the entry under the queue's key (queue_entry_mac)
// A context is {"recorded_at" (ISO-8601 UTC with ms), "workstation", "os_user",
// "program_version", "record_identity"}: the time and place of the original
// load or save, which the record keeps when it is written later, marked as
// written from the queue (RecordContext::drained_at). A run is kept as the
// export's bytes and name: its outcome is rebuilt with analyze_export_bytes
// when it is written, exactly as the load made it.
//
// The queue writes only what it can derive again: before an entry is
// written, the drain checks it (check_queue_entry), and an entry that fails
// is held: moved, untouched, into the folder "held" beside the entries,
// named in the report, never written and never deleted.

#include "analysis/run_outcome.h"
#include "archive/run_archive.h"
#include "archive/seen_heads.h"
#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

namespace viloris {

struct PendingProtocol {
    ProtocolRecord protocol;
    RecordContext context;
};

struct PendingRun {
    QString export_name; // the path the load read, as the run records it
    QByteArray export_bytes;
    RecordContext context;
};

struct QueueEntry {
    QString key; // the file's name; empty until the entry is stored
    // The run to record first; absent when it is recorded already as
    // `run_id` and only its protocols wait.
    std::optional<PendingRun> run;
    qint64 run_id = 0;
    QString export_sha256; // of the run's export: that `run_id` is still that run
    QList<PendingProtocol> protocols;
};

// The user's data folder (as default_archive_path()) + "/viloris/queue".
QString default_queue_folder();

// The lower-case hex HMAC-SHA256 of an entry stored as `key`, under the
// queue's key: over the entry's every field (the export's bytes through
// their SHA-256) and its file name, so that an entry changed, or copied
// under another name, by anyone who does not have the key is found.
QString queue_entry_mac(const QByteArray &queue_key, const QString &key, const QueueEntry &entry);

// The queue's files hold exports and patients' names: they, and the
// folder, are its user's alone. Every change to the queue, and a drain from
// its first entry to its last, happens under the queue's lock file
// ("queue.lock" in the folder, a QLockFile), so that two programs of one
// user (two windows, a window and a script) never take the same key, write
// over each other's entry or write one entry twice.
class ArchiveQueue {
public:
    explicit ArchiveQueue(QString folder);
    ~ArchiveQueue();
    ArchiveQueue(const ArchiveQueue &) = delete;
    ArchiveQueue &operator=(const ArchiveQueue &) = delete;

    const QString &folder() const { return folder_; }

    // Holds the queue's lock until the hold goes; holds of one queue nest.
    // Fails when another program holds the lock for longer than a drain
    // should take (the folder cannot be made, or the lock file written).
    class Hold {
    public:
        Hold(Hold &&other) noexcept;
        Hold &operator=(Hold &&) = delete;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold();

    private:
        friend class ArchiveQueue;
        explicit Hold(ArchiveQueue *queue);
        ArchiveQueue *queue_;
    };
    Result<Hold> hold();

    // Stores a new entry after every other; the folder is made when needed.
    // Returns its key. Takes the lock for itself when not held.
    Result<QString> add(const QueueEntry &entry);
    // Writes the entry of `entry.key` anew (a protocol added, a part written).
    Result<void> replace(const QueueEntry &entry);
    Result<void> remove(const QString &key);
    // Every entry in the order made. An entry that cannot be read (a file
    // cut short by hand) or whose MAC does not hold fails the whole
    // reading, so that it is never passed over silently.
    Result<QList<QueueEntry>> entries();
    // The entry of one key, its MAC checked; fails with the reason it cannot
    // be trusted (the file cut short or edited, no MAC, another queue's).
    Result<QueueEntry> entry(const QString &key);
    // The keys waiting, in order.
    QStringList keys() const;
    // How many entries wait; 0 for a missing folder.
    qsizetype size() const;

    // The folder held entries are moved to: "held" in the queue's folder.
    QString held_folder() const;
    // Moves the entry of `key` into held_folder() as it is (made, user-only,
    // when needed); gives the path it has there. A name taken there already
    // gets a number after it ("000000000003.json.2"), so nothing held is
    // ever written over.
    Result<QString> hold_aside(const QString &key);

private:
    void release();
    // The queue's MAC key ("queue.key" in the folder, 32 random bytes as
    // hex, user-only), made when the first entry is stored; read under the
    // lock. Without `make`, a missing key fails.
    Result<QByteArray> signing_key(bool make);

    QString folder_;
    QByteArray key_;
    std::unique_ptr<QLockFile> lock_;
    int holds_ = 0;
};

// Which run a protocol belongs to: one in the archive, or one waiting in
// the queue.
struct RunReference {
    std::optional<qint64> archive_id;
    QString queue_key;
    QString export_sha256;
    // The run record's hash as the archive stores it, read when the run was
    // recorded (what a protocol written from it carries as its anchor);
    // empty while the run is not in the archive, or when it could not be read.
    QString record_hash;
};

// A queued entry that the drain would not write: the file it was, where it
// went, and why.
struct HeldEntry {
    QString key;
    QString held_path;
    QString reason;
};

// What a record came to.
struct RecordingReport {
    RunReference run;      // for record_run: where the run went
    qsizetype drained = 0; // queued entries written before it
    QList<HeldEntry> held; // queued entries moved aside, not written
    // Why the archive did not take it, and what kind of failure that was:
    // the record waits in the queue. With `lost`, not even the queue took it
    // and it is gone.
    std::optional<Error> not_recorded;
    std::optional<Error> lost;
    // The archive took the record, but its chain does not hold the newest
    // link this workstation saw before (newest records deleted, an older
    // backup put back): archive/seen_heads.h.
    std::optional<Error> rewound;
};

// A failure of the archive as a technician reads it: what kind it was, in
// plain words, where the archive's own text does not say it already (busy,
// unreachable, read-only, full), then that text.
QString archive_failure_text(const Error &error);

// What becomes of a record the archive cannot take.
enum class UnrecordedPolicy {
    // Kept in the queue until a connection works: the window, whose
    // technician must not lose a record to a server away for a moment.
    Queue,
    // Said in the report and not kept: the command line, whose caller sees
    // the failure and runs it again. No queue is read or written.
    Report,
};

// Whether a queued entry may be written to `archive`: absent when it may,
// else why it is held. `owner` is the context of the program draining (its
// workstation and user are the queue's owner: the queue lies in the user's
// own data folder on this workstation). Every record's context must be
// whole (a readable time no later than `owner`'s by more than a few
// minutes, a workstation, a user and a program version, an identity) and
// the owner's; a run's export, analysed again from its bytes, must have the
// entry's SHA-256, and must not be recorded already under another identity
// at the same time and place, nor its identity be another export's; a run
// already recorded (`run_id`) must be in the archive with that id and the
// entry's SHA-256; a protocol's file must be, at an absolute path, a
// regular file (not a link, a device or a folder) that is a PDF with the
// entry's SHA-256 and, in its document information, the SHA-256 of its
// run's export. Fails only when the archive cannot be read.
Result<std::optional<QString>> check_queue_entry(const RunArchive &archive, const QueueEntry &entry,
                                                 const RecordContext &owner);

// Writes records to the archive of the URL given for each, draining the
// queue first, in order: the queue is written before any new record, and a
// new record waits behind an entry that could not be written, so that the
// archive's chain takes the records in the order they were made. An entry
// the archive cannot take now stays in the queue, with the parts written so
// far taken out of it; an entry that fails its check, or that the archive
// refuses for what it is, is held and the drain goes on.
class ArchiveRecorder {
public:
    // `seen_heads_file`: where the newest link seen of each archive is kept
    // (archive/seen_heads.h), compared and moved on after every record;
    // empty keeps none.
    explicit ArchiveRecorder(QString queue_folder, UnrecordedPolicy policy = UnrecordedPolicy::Queue,
                             QString seen_heads_file = {});

    ArchiveQueue &queue() { return queue_; }
    UnrecordedPolicy policy() const { return policy_; }

    // The archive of `url`, open from one record to the next (see below);
    // what the checks across runs read, through the connection that records.
    Result<RunArchive *> archive(const QString &url) { return archive_for(url); }

    // Records a load's outcome (one that read the export's bytes).
    RecordingReport record_run(const QString &url, const RunOutcome &outcome, const RecordContext &context);
    // Records a protocol saved from `run`; a run still queued takes the
    // protocol into its entry unless the queue drains now.
    RecordingReport record_protocol(const QString &url, const RunReference &run,
                                    const ProtocolRecord &protocol, const RecordContext &context);
    // Writes what waits, for a connection that works.
    RecordingReport drain(const QString &url);

private:
    struct Drained {
        qsizetype written = 0;
        std::optional<Error> stopped; // why an entry could not be written
        // The archive ids the queued runs got, by their entry's key.
        QList<std::pair<QString, qint64>> ids;
        QList<HeldEntry> held;
    };
    Drained drain_into(RunArchive &archive);
    // Writes the entry; absent when written, else why it is held.
    Result<std::optional<QString>> write_entry(RunArchive &archive, QueueEntry &entry, Drained &drained);
    // A protocol of a run still queued joins the run's entry; what became
    // of it goes into `report`.
    void join_queued_run(RecordingReport &report, const PendingProtocol &pending);
    // Moves the entry aside with its reason; fails when it cannot be moved.
    Result<void> hold_entry(const QString &key, const QString &reason, QList<HeldEntry> &held);
    // The archive of `url`, kept open from one record to the next, so that
    // a connection to a server is not made for each record. Another URL, or
    // a record that failed, opens it anew, so that what the settings or the
    // file became is what the next record sees.
    Result<RunArchive *> archive_for(const QString &url);
    void forget_archive();
    // Compares the archive's chain with the link seen last and notes its
    // head; a chain that does not hold it is said in `report`.
    void note_head(const RunArchive &archive, RecordingReport &report);

    ArchiveQueue queue_;
    UnrecordedPolicy policy_;
    SeenHeads seen_;
    QString open_url_;
    std::optional<RunArchive> open_;
};

// Opens the archive of `url`, making the folder of the default archive when
// the URL names it and it is not there yet.
Result<RunArchive> open_archive_at(const QString &url);

} // namespace viloris
