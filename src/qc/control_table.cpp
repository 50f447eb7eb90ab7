#include "qc/control_table.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_call.h"
#include "catalogue/genotype_vocabulary.h"

#include <algorithm>

namespace viloris {

namespace {
// The title is two words on two lines; every other cell is one line.
const QString kTitleCell = u"Контрольный\nобразец"_s;
} // namespace

QStringList control_table_targets(const RunState &state)
{
    return get_sorted_target_list(state.target_set).value_or(QStringList());
}

QString control_cell_value(const RunState &state, const QString &control, const QString &target)
{
    const TargetStatus status = target_status(state, target);
    if (status == TARGET_FAILED_ON_LOAD || status == TARGET_NOT_ANALYZED)
        return QC_NOT_LOADED;
    const auto sample = state.total_qc_sample_dict.find(control);
    if (sample == state.total_qc_sample_dict.end())
        return QC_NOT_LOADED;
    const auto calls = sample->second.find(target);
    if (calls == sample->second.end() || calls->second.isEmpty())
        return QC_NOT_LOADED;
    const GenotypeCall expected = expected_control_call(control);
    const bool all_match = std::all_of(calls->second.cbegin(), calls->second.cend(),
                                       [&](GenotypeCall call) { return call == expected; });
    if (all_match)
        return call_text(expected, target);
    // A deviating positive control shows the no-call mark, never the genotype
    // it gave; a deviating NTC shows that a genotype was found.
    return is_positive_control(control) ? QC_FAILURE : QC_GENE_DEF;
}

QList<QStringList> empty_control_table_rows()
{
    // Every load's reset draws it: built once, handed out as shared copies.
    static const QList<QStringList> empty = [] {
        QList<QStringList> rows = {{kTitleCell, QString()}};
        for (const QString &control : QC_LIST())
            rows.append({control, QString()});
        return rows;
    }();
    return empty;
}

QList<QStringList> filled_control_table_rows(const RunState &state)
{
    const QStringList targets = control_table_targets(state);
    QStringList title = {kTitleCell};
    for (const QString &target : targets)
        title.append(targets_names_for_qc_table().value(target));
    QList<QStringList> rows = {title};
    for (const QString &control : QC_LIST()) {
        QStringList row = {control};
        for (const QString &target : targets)
            row.append(control_cell_value(state, control, target));
        rows.append(row);
    }
    return rows;
}

QList<QStringList> two_line_control_table_rows(QList<QStringList> rows)
{
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if ((r == 0 && c == 0) || rows[r][c].isEmpty())
                continue;
            rows[r][c].prepend(u'\n');
        }
    }
    return rows;
}

} // namespace viloris
