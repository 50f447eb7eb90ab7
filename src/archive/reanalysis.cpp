#include "archive/reanalysis.h"

#include "analysis/run_outcome.h"
#include "genotyping/call_explanation.h"

#include <map>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// (well, target) -> the call and its text, the key under which the two
// analyses' calls are matched. The calls are compared as calls: a text
// changed since the run was recorded is no changed call.
struct CallAndText {
    GenotypeCall call = GenotypeCall::NoCall;
    QString text;
};
using CallsByWell = std::map<std::pair<QString, QString>, CallAndText>;

CallsByWell calls_of(const QList<StoredWell> &wells)
{
    CallsByWell calls;
    for (const StoredWell &well : wells)
        calls[{well.well, well.target}] = {well.call_code, well.call};
    return calls;
}

CallsByWell calls_of(const CallExplanations &explanations)
{
    CallsByWell calls;
    for (const auto &[well, explanation] : explanations)
        calls[{well, explanation.target}] = {explanation.call,
                                             call_text(explanation.call, explanation.target)};
    return calls;
}

void compare_calls(qint64 run_id, const CallsByWell &stored, const CallsByWell &now, ReanalysisReport &report)
{
    for (const auto &[key, call] : stored) {
        const auto found = now.find(key);
        if (found == now.end())
            report.call_changes.append(CallChange{run_id, key.first, key.second, call.text, QString()});
        else if (found->second.call != call.call)
            report.call_changes.append(
                CallChange{run_id, key.first, key.second, call.text, found->second.text});
    }
    for (const auto &[key, call] : now) {
        if (!stored.contains(key))
            report.call_changes.append(CallChange{run_id, key.first, key.second, QString(), call.text});
    }
}

} // namespace

void compare_with_new_analysis(const StoredRun &stored, ReanalysisReport &report)
{
    const qint64 id = stored.summary.id;
    const RunOutcome outcome = analyze_export_bytes(stored.export_path, stored.export_bytes);
    const RunState &state = outcome.state;
    if (state.LAST_ERROR != stored.summary.last_error)
        report.status_changes.append(
            StatusChange{id, u"LAST_ERROR"_s, stored.summary.last_error, state.LAST_ERROR});
    std::map<QString, int> stored_statuses;
    for (const StoredTarget &target : stored.targets)
        stored_statuses[target.target] = target.status;
    std::map<QString, int> new_statuses(state.target_results_success_dict.begin(),
                                        state.target_results_success_dict.end());
    for (const auto &[target, status] : stored_statuses) {
        const auto found = new_statuses.find(target);
        const int now = found == new_statuses.end() ? TARGET_NOT_ANALYZED : found->second;
        if (now != status)
            report.status_changes.append(StatusChange{id, target, status, now});
    }
    for (const auto &[target, status] : new_statuses) {
        if (!stored_statuses.contains(target))
            report.status_changes.append(StatusChange{id, target, TARGET_NOT_ANALYZED, status});
    }
    compare_calls(id, calls_of(stored.wells), calls_of(outcome.explanations), report);
}

Result<ReanalysisReport> reanalyse_archive(const RunArchive &archive)
{
    ReanalysisReport report;
    Result<ChainReport> chain = archive.verify_chain();
    if (!chain)
        return tl::unexpected(chain.error());
    report.chain = std::move(*chain);
    const Result<QList<RunSummary>> runs = archive.list_runs();
    if (!runs)
        return tl::unexpected(runs.error());
    for (const RunSummary &summary : *runs) {
        const Result<StoredRun> stored = archive.run(summary.id);
        if (!stored)
            return tl::unexpected(stored.error());
        compare_with_new_analysis(*stored, report);
        ++report.runs_checked;
    }
    return report;
}

} // namespace viloris
