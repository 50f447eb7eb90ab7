#pragma once

// The re-validation of an archive by this version of the program: the chain
// must be whole, and every stored export, analysed again from its stored
// bytes under its original name, must give the run status, the per-target
// statuses and the per-well calls that were stored. This is the laboratory's
// evidence after an upgrade that the new version calls as the old one did,
// or the list of what it calls otherwise.

#include "archive/run_archive.h"
#include "platform/result.h"

#include <QList>
#include <QString>

namespace viloris {

// A well whose call would now be another (an empty text: the well was not
// called then, or is not called now).
struct CallChange {
    qint64 run_id = 0;
    QString well;
    QString target;
    QString stored_call;
    QString new_call;

    friend bool operator==(const CallChange &, const CallChange &) = default;
};

// A run whose LAST_ERROR or a target's status would now be another; `what`
// is "LAST_ERROR" or the target's key.
struct StatusChange {
    qint64 run_id = 0;
    QString what;
    int stored = 0;
    int now = 0;

    friend bool operator==(const StatusChange &, const StatusChange &) = default;
};

struct ReanalysisReport {
    ChainReport chain;
    qint64 runs_checked = 0;
    QList<StatusChange> status_changes;
    QList<CallChange> call_changes;

    bool all_good() const { return chain.whole() && status_changes.isEmpty() && call_changes.isEmpty(); }
};

// Checks the chain, then analyses every stored run again, in record order.
// Runs are analysed even after a broken link, so that the report lists every
// call that would change. Fails only when the archive cannot be read.
Result<ReanalysisReport> reanalyse_archive(const RunArchive &archive);

// The differences of one stored run against a new analysis of its export.
void compare_with_new_analysis(const StoredRun &stored, ReanalysisReport &report);

} // namespace viloris
