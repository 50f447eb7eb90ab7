#pragma once

// One load as the window and the command line both run it: the analysis of
// an export, then its record in the archive and its check against the
// archive's earlier runs, each front end rendering or printing the value it
// gets. Neither front end calls the stages itself.
//
// The analysis is quick and touches no archive; the record and the check
// may wait on a lock, a disk or a server, and the window runs them off its
// thread (session/archive_worker.h).

#include "analysis/run_outcome.h"
#include "archive/archive_queue.h"
#include "archive/run_archive.h"
#include "platform/result.h"
#include "trends/cross_run_findings.h"

#include <QString>

#include <optional>

namespace viloris {

// Where a front end's records go. An empty URL: no archive, nothing is
// recorded or checked.
struct SessionArchive {
    QString url;
    QString queue_folder; // for UnrecordedPolicy::Queue
    UnrecordedPolicy policy = UnrecordedPolicy::Report;
    // Where the newest link seen of each archive is kept (seen_heads.h);
    // empty keeps none.
    QString seen_heads_file;
};

// What became of one load in the archive.
struct ArchiveOutcome {
    // Whether a record was tried: an archive was given and the load read
    // its export (a refused load is recorded too).
    bool recorded = false;
    RecordingReport record;
    // The checks across runs, made for a run that reached genotyping once
    // the archive took it; absent when not made. An archive that did not
    // take the run is not asked again (a server that does not answer would
    // hold the work for its timeout a second time): `check_skipped` says so.
    std::optional<Result<CrossRunFindings>> findings;
    bool check_skipped = false;
};

// Whether a load is checked against the archive's earlier runs once it is
// recorded (the window and `analyze` do; `report` only records).
enum class ArchiveCheck { AcrossRuns, None };

// The stages of a load, over one archive connection kept from one record
// to the next. Every call blocks until the archive answers; a RunSession
// belongs to the thread that made it (Qt SQL's connections do).
class RunSession {
public:
    explicit RunSession(SessionArchive archive);

    const SessionArchive &archive_settings() const { return archive_; }
    // Where the records go from the next call on (the window's settings
    // changed).
    void set_archive(const QString &url) { archive_.url = url; }

    // The analysis of the export at `path`: no archive is touched.
    static RunOutcome analyse(const QString &path);

    // Records the outcome (when it read its export) and checks it against
    // the archive's earlier runs (when it reached genotyping and the
    // archive took it).
    ArchiveOutcome record_and_check(const RunOutcome &outcome, const RecordContext &context,
                                    ArchiveCheck check = ArchiveCheck::AcrossRuns);

    // Records a protocol written from the run that `run` names. Under the
    // Report policy a run that was not recorded has nothing to add to.
    RecordingReport record_protocol(const RunReference &run, const ProtocolRecord &protocol,
                                    const RecordContext &context);

    // Records one delivery of run `run_id` whose record has the hash
    // `run_record_hash` (RunArchive::record_delivery). Fails when no archive
    // is configured or it cannot be opened; nothing is queued: a delivery
    // not recorded is said, and the document stays delivered.
    Result<qint64> record_delivery(qint64 run_id, const QString &run_record_hash,
                                   const DeliveryRecord &delivery);

    // Writes what waits in the queue (Queue policy only).
    RecordingReport drain();

private:
    SessionArchive archive_;
    ArchiveRecorder recorder_;
};

} // namespace viloris
