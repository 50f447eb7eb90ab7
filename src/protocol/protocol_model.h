#pragma once

// What a protocol reports, before any layout: the research-set sections in
// protocol order, each with its passing targets and one row of cell texts per
// test sample. Both PDF protocols and the command line's JSON output read it,
// so it depends on QtCore only.

#include "catalogue/run_state.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace viloris {

struct ProtocolSection {
    QString research_set;
    // The set's targets with status TARGET_SUCCESS, in the set's own order;
    // never empty.
    QStringList targets;
    // One row per test sample that has an entry for at least one of
    // `targets`, in code-point order of the names: the sample name, then the
    // cell text for each target.
    QList<QStringList> rows;

    friend bool operator==(const ProtocolSection &, const ProtocolSection &) = default;
};

// The sections of a protocol: the loaded research sets that have at least one
// passing target, in the order of research_sets_ordered_list. A set whose
// passing targets no test sample was examined for still forms a section,
// with no rows.
QList<ProtocolSection> protocol_sections(const RunState &state);

// The passing targets of one research set, in the set's order.
QStringList passing_targets(const RunState &state, const QString &research_set);

// The cell text of a sample for a target, shared by both protocols: "не
// исследовалось" without an entry; the call when all calls agree, except that
// an agreed "Н/О" and disagreeing calls read "определить нельзя".
QString protocol_cell_text(const TargetCallLists &sample_calls, const QString &target);

} // namespace viloris
