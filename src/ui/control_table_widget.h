#pragma once

// The control results table of the main window: a read-only grid of text
// rows without headings, the first row holding the column titles in bold.
// It is built anew for every draw; the cells come from qc/control_table.h.

#include "catalogue/run_state.h"
#include "genotyping/call_explanation.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTreeWidget>

namespace viloris {

inline const QString FONTTBLQC = u"helvetica"_s;
inline constexpr int FONTTBLQCSIZEHEADER = 8;
inline constexpr int FONTTBLQCSIZEVALUE = 9;

// Canonical target -> column width in pixels.
const QHash<QString, int> &columns_width_for_qc_table();

// Width of the label column and its least width.
inline constexpr int LABEL_COLUMN_WIDTH_FILLED = 90;
inline constexpr int LABEL_COLUMN_WIDTH_EMPTY = 85;
inline constexpr int LABEL_COLUMN_MIN_WIDTH = 50;
// Rows the view is high: the five table rows and one empty row below.
inline constexpr int CONTROL_TABLE_VISIBLE_ROWS = 6;

class ControlTableWidget final : public QTreeWidget {
public:
    // A column of STRETCHING_COLUMN keeps the view's default width and takes
    // up the width the view gains; every other column is fixed at its width.
    static constexpr int STRETCHING_COLUMN = -1;

    // `rows[0]` is the title row ("title" font), the others are value rows
    // ("value" font), as plain cells (qc/control_table.h). `widths` has one
    // entry per column.
    ControlTableWidget(const QList<QStringList> &rows, const QList<int> &widths, QWidget *parent = nullptr);

    // The row height: twice the line spacing of the title font, so that
    // every cell has room for its two lines.
    static int row_height();
    static QFont title_font();
    static QFont value_font();

    // Shows the current cell's tooltip (why the control got its result)
    // beside the cell, as hovering does; nothing for a cell without one.
    void show_current_cell_tip();

protected:
    // The table takes no click and selects nothing; from the keyboard, Tab
    // reaches it and the arrows walk its cells, each cell's explanation
    // shown as the current cell moves and again on Space or Enter.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The empty form: label column and one blank stretching column.
ControlTableWidget *make_empty_control_table(QWidget *parent = nullptr);
// The filled form for the run in `state`: label column and one column per
// target of the run, in column order. Precondition: target_set is not empty.
ControlTableWidget *make_filled_control_table(const RunState &state, const CallExplanations &explanations,
                                              QWidget *parent = nullptr);

} // namespace viloris
