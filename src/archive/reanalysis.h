#pragma once

// The re-validation of an archive by this version of the program: the chain
// must be whole, and every stored export, analysed again from its stored
// bytes under its original name, must give the run status, the per-target
// statuses and the per-well calls that were stored. This is the laboratory's
// evidence after an upgrade that the new version calls as the old one did,
// or the list of what it calls otherwise. Each run's stored interpretation
// is compared with the interpretation of that new analysis under the
// knowledge base given (the compiled-in one by default): the re-validation
// after the knowledge base was updated, and the check that a stored
// interpretation is what its knowledge base's version gives.

#include "archive/run_archive.h"
#include "interpretation/knowledge_base.h"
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

// A run whose interpretation would now be another: under which knowledge
// base it was made and under which it is made now, and what differs, one
// line per sample or gene (archive_texts.h), in the interpretations' order.
// The same version on both sides is a fault, not an update: one version of
// the knowledge base gives one interpretation of the same calls.
struct InterpretationChange {
    qint64 run_id = 0;
    QString stored_version;
    QString current_version;
    QStringList changes;

    bool same_knowledge_base() const { return stored_version == current_version; }
    friend bool operator==(const InterpretationChange &, const InterpretationChange &) = default;
};

// A stored interpretation that cannot be compared or is not what it says:
// missing from a run recorded after they were stored, unreadable, its hash
// or its version not those of its bytes.
struct InterpretationFault {
    qint64 run_id = 0;
    QString text;

    friend bool operator==(const InterpretationFault &, const InterpretationFault &) = default;
};

struct ReanalysisReport {
    ChainReport chain;
    qint64 runs_checked = 0;
    QList<StatusChange> status_changes;
    QList<CallChange> call_changes;
    // The knowledge base the runs were interpreted under again, how many
    // stored interpretations were compared, how many runs were recorded
    // before the archive stored interpretations (they have none to compare).
    QString knowledge_base;
    qint64 interpretations_checked = 0;
    qint64 runs_before_interpretations = 0;
    QList<InterpretationChange> interpretation_changes;
    QList<InterpretationFault> interpretation_faults;

    // No fault in the stored interpretations: a change under a newer
    // knowledge base is a re-validation finding, not a fault.
    bool interpretations_hold() const;
    bool all_good() const
    {
        return chain.whole() && status_changes.isEmpty() && call_changes.isEmpty() && interpretations_hold();
    }
};

// Checks the chain, then analyses and interprets every stored run again, in
// record order. Runs are analysed even after a broken link, so that the
// report lists every call that would change. Fails only when the archive
// cannot be read.
Result<ReanalysisReport> reanalyse_archive(const RunArchive &archive,
                                           const KnowledgeBase &knowledge = builtin_knowledge_base());

// The differences of one stored run against a new analysis of its export,
// and of its stored interpretation against the new analysis's under
// `knowledge`.
void compare_with_new_analysis(const StoredRun &stored, ReanalysisReport &report,
                               const KnowledgeBase &knowledge = builtin_knowledge_base());

} // namespace viloris
