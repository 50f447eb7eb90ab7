#pragma once

// The cells of the control results table as plain text, shared by the
// window and the command line. Each draws them in its own way (the window
// and the writers put a one-line cell on the second line of a two-line
// row); the cells carry no layout.

#include "catalogue/run_state.h"

#include <QList>
#include <QStringList>

namespace viloris {

// The targets of the filled table's columns: target_set in column order.
QStringList control_table_targets(const RunState &state);

// The value of one control's cell for one
// target: "—" for a target that failed on load, was never analysed, or has
// no calls for the control; the expected text when every call matches; "Н/О"
// for a deviating positive control; "О/Г" for a deviating NTC.
QString control_cell_value(const RunState &state, const QString &control, const QString &target);

// Rows as drawn: title row, then one row per control in QC_LIST order.
QList<QStringList> empty_control_table_rows();
QList<QStringList> filled_control_table_rows(const RunState &state);

// The rows as the window shows them, and the command line prints them: every
// non-blank cell but the title cell starts with a line break, so that its one
// line stands on the second line of the two-line row, level with the title's
// second word.
QList<QStringList> two_line_control_table_rows(QList<QStringList> rows);

} // namespace viloris
