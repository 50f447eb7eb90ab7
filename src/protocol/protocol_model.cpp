/*
 * Turns the state of a run into the text tables of a protocol, without changing that state.
 * protocol_sections walks the research sets in order, narrows each loaded one to its passing
 * targets and has section_rows build a row per sample, with cell texts from protocol_cell_text.
 * Target statuses must be settled beforehand, since they decide which columns and sections exist.
 */
#include "protocol/protocol_model.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "catalogue/unicode_text.h"

#include <algorithm>

namespace viloris {

namespace {

bool has_entry_for_any(const TargetCallLists &sample_calls, const QStringList &targets)
{
    // Only the presence of the key counts: a sample whose call lists are all empty still gets a
    // row.
    return std::any_of(targets.begin(), targets.end(),
                       [&](const QString &target) { return sample_calls.contains(target); });
}

QList<QStringList> section_rows(const RunState &state, const QStringList &targets)
{
    QStringList samples;
    for (const auto &[sample, calls] : state.total_sample_dict) {
        if (has_entry_for_any(calls, targets))
            samples.append(sample);
    }
    // Plain code-point order: "10" before "2", "B" before "b", Latin before
    // Cyrillic, and a letter beyond U+FFFF after U+FFFF.
    std::sort(samples.begin(), samples.end(),
              [](const QString &a, const QString &b) { return code_point_less(a, b); });

    QList<QStringList> rows;
    for (const QString &sample : samples) {
        // The names were collected from this same map, so at() finds each of them.
        const TargetCallLists &calls = state.total_sample_dict.at(sample);
        QStringList row = {sample};
        for (const QString &target : targets)
            row.append(protocol_cell_text(calls, target));
        rows.append(row);
    }
    return rows;
}

} // namespace

QStringList passing_targets(const RunState &state, const QString &research_set)
{
    QStringList passing;
    // A set the dictionary does not know gives an empty list, hence no targets, and
    // protocol_sections then leaves it out.
    for (const QString &target : research_sets_dict().value(research_set)) {
        if (target_status(state, target) == TARGET_SUCCESS)
            passing.append(target);
    }
    return passing;
}

QList<ProtocolSection> protocol_sections(const RunState &state)
{
    QList<ProtocolSection> sections;
    for (const QString &research_set : research_sets_ordered_list()) {
        if (!state.loaded_research_sets.contains(research_set))
            continue;
        const QStringList targets = passing_targets(state, research_set);
        if (targets.isEmpty())
            continue;
        sections.append({research_set, targets, section_rows(state, targets)});
    }
    return sections;
}

QString protocol_cell_text(const TargetCallLists &sample_calls, const QString &target)
{
    const auto entry = sample_calls.find(target);
    // An empty list is treated like a missing entry. This test must come first, because first()
    // below needs at least one call.
    if (entry == sample_calls.end() || entry->second.isEmpty())
        return msgOutNoDataExperiment;
    const GenotypeCalls &calls = entry->second;
    const bool all_equal =
        std::all_of(calls.begin(), calls.end(), [&](GenotypeCall call) { return call == calls.first(); });
    if (!all_equal || calls.first() == GenotypeCall::NoCall)
        return msgOutGenotipUndefined;
    return call_text(calls.first(), target);
}

} // namespace viloris
