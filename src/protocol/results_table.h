#pragma once

// The test samples' calls of a run as the results view shows them, before
// anything is signed: every loaded target, also one that failed quality
// control or failed on load, so that the operator sees what the protocol
// will leave out and why. The cell texts are the protocol's own
// (protocol_cell_text); only whether a column may be reported differs from
// protocol_sections. QtCore only: colours and explanations belong to the
// view.

#include "catalogue/genotype_call.h"
#include "catalogue/run_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

struct ResultsColumn {
    QString target; // canonical key
    QString name;   // the protocol's name of the target (targets_name_for_pdf_report)
    TargetStatus status = TARGET_NOT_ANALYZED;
    // The protocol prints this column: the target passed and so did the run.
    bool reportable = false;

    friend bool operator==(const ResultsColumn &, const ResultsColumn &) = default;
};

struct ResultsCell {
    // What the protocol prints for the sample and target: the agreed call,
    // "определить нельзя" for a no-call or disagreeing wells, "не
    // исследовалось" when the sample has no well for the target.
    QString text;
    // The class the cell is coloured by: the agreed call; NoCall where the
    // wells disagree (the cell reads "определить нельзя" then); absent
    // without a well.
    std::optional<GenotypeCall> call_class;

    friend bool operator==(const ResultsCell &, const ResultsCell &) = default;
};

struct ResultsRow {
    QString sample;
    QList<ResultsCell> cells; // one per column
    friend bool operator==(const ResultsRow &, const ResultsRow &) = default;
};

struct ResultsSection {
    QString research_set;
    // The set's loaded targets (target_set) in the set's own order; never
    // empty.
    QList<ResultsColumn> columns;
    // One row per test sample with a well for at least one of the columns,
    // in code-point order of the names, as the protocols order them.
    QList<ResultsRow> rows;

    friend bool operator==(const ResultsSection &, const ResultsSection &) = default;
};

// Whether the protocols print the calls of a target of `status` in a run of
// `last_error`: the target passed and so did the run.
bool target_reported(TargetStatus status, int last_error);

// One section per loaded research set, in the order of
// research_sets_ordered_list. A run that stopped before genotyping has no
// calls, so its sections have no rows; the view says so instead of drawing
// them (run_was_genotyped).
QList<ResultsSection> results_table(const RunState &state);

} // namespace viloris
