#include "archive/reanalysis.h"

#include "analysis/run_outcome.h"
#include "archive/archive_texts.h"
#include "archive/record_hash.h"
#include "genotyping/call_explanation.h"
#include "interpretation/interpretation.h"

#include <algorithm>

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

QString or_dash(const std::optional<QString> &text)
{
    return text ? *text : u"—"_s;
}

template <typename Entry, typename Key>
const Entry *find_by(const QList<Entry> &entries, const QString &name, Key key)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry &entry) { return entry.*key == name; });
    return found == entries.end() ? nullptr : &*found;
}

// One line for a gene that differs: what a doctor reads first (diplotype,
// phenotype), else that only its texts did.
QString gene_change(const QString &sample, const GeneInterpretation &stored, const GeneInterpretation &now)
{
    QStringList parts;
    if (stored.diplotype != now.diplotype)
        parts.append(INTERPRETATION_DIPLOTYPE.arg(or_dash(stored.diplotype), or_dash(now.diplotype)));
    if (stored.phenotype != now.phenotype)
        parts.append(INTERPRETATION_PHENOTYPE.arg(stored.phenotype, now.phenotype));
    if (parts.isEmpty())
        parts.append(INTERPRETATION_TEXTS);
    return INTERPRETATION_GENE_CHANGED.arg(sample, stored.gene, parts.join(u"; "_s));
}

void compare_sample(const SampleInterpretation &stored, const SampleInterpretation &now, QStringList &changes)
{
    for (const GeneInterpretation &gene : stored.genes) {
        const GeneInterpretation *found = find_by(now.genes, gene.gene, &GeneInterpretation::gene);
        if (!found)
            changes.append(INTERPRETATION_GENE_GONE.arg(stored.sample, gene.gene));
        else if (!(*found == gene))
            changes.append(gene_change(stored.sample, gene, *found));
    }
    for (const GeneInterpretation &gene : now.genes) {
        if (!find_by(stored.genes, gene.gene, &GeneInterpretation::gene))
            changes.append(INTERPRETATION_GENE_NEW.arg(now.sample, gene.gene));
    }
}

// What differs between two interpretations of a run, sample by sample and
// gene by gene; the knowledge base's own lines (version, date, method,
// review) are the knowledge base's, not the run's, and are not compared.
QStringList interpretation_changes(const RunInterpretation &stored, const RunInterpretation &now)
{
    QStringList changes;
    for (const SampleInterpretation &sample : stored.samples) {
        const SampleInterpretation *found =
            find_by(now.samples, sample.sample, &SampleInterpretation::sample);
        if (!found)
            changes.append(INTERPRETATION_SAMPLE_GONE.arg(sample.sample));
        else
            compare_sample(sample, *found, changes);
    }
    for (const SampleInterpretation &sample : now.samples) {
        if (!find_by(stored.samples, sample.sample, &SampleInterpretation::sample))
            changes.append(INTERPRETATION_SAMPLE_NEW.arg(sample.sample));
    }
    return changes;
}

// The stored interpretation as what it says it is, or the fault found.
Result<RunInterpretation> read_stored(qint64 id, const StoredInterpretation &stored)
{
    const QString actual = sha256_hex(stored.stored);
    if (actual != stored.sha256)
        return tl::unexpected(
            Error{INTERPRETATION_HASH_DIFFERS.arg(QString::number(id), stored.sha256, actual)});
    Result<RunInterpretation> read = interpretation_from_stored(stored.stored);
    if (!read)
        return tl::unexpected(Error{INTERPRETATION_UNREADABLE.arg(QString::number(id), read.error().text)});
    if (read->knowledge_base != stored.knowledge_base)
        return tl::unexpected(Error{INTERPRETATION_VERSION_DIFFERS.arg(
            QString::number(id), stored.knowledge_base, read->knowledge_base)});
    return read;
}

void compare_interpretation(const StoredRun &stored, const RunState &state, const KnowledgeBase &knowledge,
                            ReanalysisReport &report)
{
    const qint64 id = stored.summary.id;
    report.knowledge_base = knowledge.version;
    if (!stored.interpretation) {
        if (stored.recorded_before_interpretations)
            ++report.runs_before_interpretations;
        else
            report.interpretation_faults.append({id, INTERPRETATION_MISSING.arg(id)});
        return;
    }
    ++report.interpretations_checked;
    const Result<RunInterpretation> read = read_stored(id, *stored.interpretation);
    if (!read) {
        report.interpretation_faults.append({id, read.error().text});
        return;
    }
    const QStringList changes = interpretation_changes(*read, interpret_run(state, knowledge));
    if (!changes.isEmpty())
        report.interpretation_changes.append({id, read->knowledge_base, knowledge.version, changes});
}

} // namespace

bool ReanalysisReport::interpretations_hold() const
{
    return interpretation_faults.isEmpty() &&
           std::none_of(interpretation_changes.begin(), interpretation_changes.end(),
                        [](const InterpretationChange &change) { return change.same_knowledge_base(); });
}

void compare_with_new_analysis(const StoredRun &stored, ReanalysisReport &report,
                               const KnowledgeBase &knowledge)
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
    compare_interpretation(stored, state, knowledge, report);
}

Result<ReanalysisReport> reanalyse_archive(const RunArchive &archive, const KnowledgeBase &knowledge)
{
    ReanalysisReport report;
    report.knowledge_base = knowledge.version;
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
        compare_with_new_analysis(*stored, report, knowledge);
        ++report.runs_checked;
    }
    return report;
}

} // namespace viloris
