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
//    "protocols": [{"kind", "path", "operator_name", "study_date", "pdf_sha256", "context"}]}
// A context is {"recorded_at" (ISO-8601 UTC with ms), "workstation", "os_user",
// "program_version"}: the time and place of the original load or save, which
// the record keeps when it is written later. A run is kept as the export's
// bytes and name: its outcome is rebuilt with analyze_export_bytes when it
// is written, exactly as the load made it.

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
    // cut short by hand) fails the whole reading, so that it is never
    // passed over silently.
    Result<QList<QueueEntry>> entries() const;
    // How many entries wait; 0 for a missing folder.
    qsizetype size() const;

private:
    void release();

    QString folder_;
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

// What a record came to.
struct RecordingReport {
    RunReference run;      // for record_run: where the run went
    qsizetype drained = 0; // queued entries written before it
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

// Writes records to the archive of the URL given for each, draining the
// queue first, in order: the queue is written before any new record, and a
// new record waits behind an entry that could not be written, so that the
// archive's chain takes the records in the order they were made. An entry
// the archive refuses stays in the queue, with the parts written so far
// taken out of it.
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
    };
    Drained drain_into(RunArchive &archive);
    Result<void> write_entry(RunArchive &archive, QueueEntry &entry, Drained &drained);
    // The archive of `url`, kept open from one record to the next: opening
    // checks the whole file (PRAGMA integrity_check), which takes longer the
    // more runs it holds, and a record must not. Another URL, or a record
    // that failed, opens it anew, so that what the settings or the file
    // became is what the next record sees.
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
