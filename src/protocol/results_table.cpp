#include "protocol/results_table.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/unicode_text.h"
#include "protocol/protocol_model.h"

#include <algorithm>

namespace viloris {

namespace {

QList<ResultsColumn> loaded_columns(const RunState &state, const QString &research_set)
{
    QList<ResultsColumn> columns;
    for (const QString &target : research_sets_dict().value(research_set)) {
        if (!state.target_set.contains(target))
            continue;
        const TargetStatus status = target_status(state, target);
        columns.append({target, targets_name_for_pdf_report().value(target), status,
                        target_reported(status, state.LAST_ERROR)});
    }
    return columns;
}

// The wells of one sample for one target agree on a call: the cell takes its
// colour; wells that disagree are coloured as the no-call they print as.
std::optional<GenotypeCall> cell_class(const TargetCallLists &sample_calls, const QString &target)
{
    const auto entry = sample_calls.find(target);
    if (entry == sample_calls.end() || entry->second.isEmpty())
        return std::nullopt;
    const GenotypeCalls &calls = entry->second;
    const bool all_equal =
        std::all_of(calls.begin(), calls.end(), [&](GenotypeCall call) { return call == calls.first(); });
    return all_equal ? calls.first() : GenotypeCall::NoCall;
}

bool has_entry_for_any(const TargetCallLists &sample_calls, const QList<ResultsColumn> &columns)
{
    return std::any_of(columns.begin(), columns.end(),
                       [&](const ResultsColumn &column) { return sample_calls.contains(column.target); });
}

QList<ResultsRow> section_rows(const RunState &state, const QList<ResultsColumn> &columns)
{
    QStringList samples;
    for (const auto &[sample, calls] : state.total_sample_dict) {
        if (has_entry_for_any(calls, columns))
            samples.append(sample);
    }
    // The store's order already is code-point order; sorted again with the
    // protocol's own comparison so that the two can never differ.
    std::sort(samples.begin(), samples.end(),
              [](const QString &a, const QString &b) { return code_point_less(a, b); });

    QList<ResultsRow> rows;
    for (const QString &sample : samples) {
        const TargetCallLists &calls = state.total_sample_dict.at(sample);
        ResultsRow row{sample, {}};
        for (const ResultsColumn &column : columns)
            row.cells.append({protocol_cell_text(calls, column.target), cell_class(calls, column.target)});
        rows.append(row);
    }
    return rows;
}

} // namespace

bool target_reported(TargetStatus status, int last_error)
{
    return status == TARGET_SUCCESS && last_error == SUCCESS;
}

QList<ResultsSection> results_table(const RunState &state)
{
    QList<ResultsSection> sections;
    for (const QString &research_set : research_sets_ordered_list()) {
        if (!state.loaded_research_sets.contains(research_set))
            continue;
        QList<ResultsColumn> columns = loaded_columns(state, research_set);
        if (columns.isEmpty())
            continue;
        QList<ResultsRow> rows = section_rows(state, columns);
        sections.append({research_set, std::move(columns), std::move(rows)});
    }
    return sections;
}

} // namespace viloris
