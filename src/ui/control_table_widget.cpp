#include "ui/control_table_widget.h"

#include "catalogue/assay_catalogue.h"
#include "catalogue/genotype_vocabulary.h"
#include "genotyping/call_explanation.h"
#include "qc/control_table.h"

#include "ui/accessible.h"
#include "ui/window_texts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QToolTip>

namespace viloris {

const QHash<QString, int> &columns_width_for_qc_table()
{
    static const QHash<QString, int> table = {
        {CYP2C19_2, 80}, {CYP2C19_3, 80}, {CYP2C19_17, 80},     {CES1_C33A, 80},
        {F2_G97A, 60},   {F5_G1601A, 70}, {CYP2C9_2, 65},       {CYP2C9_3, 65},
        {VKORC1_2, 65},  {CYP4F2_3, 65},  {SLCO1B1_T521C, 100},
    };
    return table;
}

ControlTableWidget::ControlTableWidget(const QList<QStringList> &rows, const QList<int> &widths,
                                       QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(u"tblQC"_s);
    setColumnCount(int(widths.size()));
    setHeaderHidden(true);
    // No tree column: no branch decoration and no indentation before the
    // label column.
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    // The arrows move cell by cell, not row by row.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the table, a click does not: the mouse reads it by
    // hovering, and a click must leave no mark on it.
    setFocusPolicy(Qt::TabFocus);
    setUniformRowHeights(true);
    // A value row is two lines of the larger value font in a row sized for
    // the title font: its text is set against the bottom edge, so the value
    // on the second line shows whole and only the empty first line is cut.
    // Nothing is shortened with an ellipsis.
    setTextElideMode(Qt::ElideNone);

    QHeaderView *head = header();
    head->setMinimumSectionSize(LABEL_COLUMN_MIN_WIDTH);
    head->setStretchLastSection(false);
    for (int column = 0; column < widths.size(); ++column) {
        if (widths[column] == STRETCHING_COLUMN) {
            head->setSectionResizeMode(column, QHeaderView::Stretch);
            continue;
        }
        head->setSectionResizeMode(column, QHeaderView::Fixed);
        head->resizeSection(column, widths[column]);
    }

    // The heading row is hidden, but screen readers name the columns by it:
    // the title row's texts on one line each.
    QStringList column_names = {ACCESSIBLE_CONTROL_COLUMN};
    for (qsizetype column = 1; column < widths.size(); ++column)
        column_names.append(rows.value(0).value(column).simplified());
    setHeaderLabels(column_names);

    const int height = row_height();
    const QList<QStringList> shown_rows = two_line_control_table_rows(rows);
    for (qsizetype r = 0; r < shown_rows.size(); ++r) {
        auto *item = new QTreeWidgetItem(this, shown_rows[r]);
        item->setFlags(Qt::ItemIsEnabled);
        const QFont font = r == 0 ? title_font() : value_font();
        for (int column = 0; column < columnCount(); ++column) {
            item->setFont(column, font);
            item->setTextAlignment(column, Qt::AlignLeft | Qt::AlignBottom);
            item->setSizeHint(column, QSize(0, height));
            // Read out as "PKO-1, CYP2C19*2: *1/*1(GG)" rather than a line
            // break and a value.
            const QString value = rows.value(r).value(column);
            const QString spoken =
                r == 0 || column == 0 || value.isEmpty()
                    ? value.simplified()
                    : u"%1, %2: %3"_s.arg(rows.value(r).value(0), column_names.value(column), value);
            item->setData(column, Qt::AccessibleTextRole, spoken);
        }
    }
    set_accessible(this, ACCESSIBLE_CONTROL_TABLE, ACCESSIBLE_CONTROL_TABLE_HELP);

    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(CONTROL_TABLE_VISIBLE_ROWS * height + 2 * frameWidth());
}

int ControlTableWidget::row_height()
{
    return 2 * QFontMetrics(title_font()).lineSpacing();
}

void ControlTableWidget::show_current_cell_tip()
{
    const QModelIndex current = currentIndex();
    const QString tip = current.data(Qt::ToolTipRole).toString();
    if (!current.isValid() || tip.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    const QRect cell = visualRect(current);
    QToolTip::showText(viewport()->mapToGlobal(cell.bottomLeft()), tip, viewport(), cell);
}

void ControlTableWidget::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeWidget::currentChanged(current, previous);
    if (hasFocus())
        show_current_cell_tip();
}

void ControlTableWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        show_current_cell_tip();
        event->accept();
        return;
    default:
        QTreeWidget::keyPressEvent(event);
    }
}

QFont ControlTableWidget::title_font()
{
    return QFont(FONTTBLQC, FONTTBLQCSIZEHEADER, QFont::Bold);
}

QFont ControlTableWidget::value_font()
{
    return QFont(FONTTBLQC, FONTTBLQCSIZEVALUE, QFont::Normal);
}

ControlTableWidget *make_empty_control_table(QWidget *parent)
{
    return new ControlTableWidget(empty_control_table_rows(),
                                  {LABEL_COLUMN_WIDTH_EMPTY, ControlTableWidget::STRETCHING_COLUMN}, parent);
}

ControlTableWidget *make_filled_control_table(const RunState &state, const CallExplanations &explanations,
                                              QWidget *parent)
{
    QList<int> widths = {LABEL_COLUMN_WIDTH_FILLED};
    for (const QString &target : control_table_targets(state))
        widths.append(columns_width_for_qc_table().value(target));
    auto *table = new ControlTableWidget(filled_control_table_rows(state), widths, parent);
    // Hovering a control's cell shows the control's wells for that target and
    // why each got its call; the table's text stays as it is.
    const QStringList targets = control_table_targets(state);
    for (int row = 1; row < table->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = table->topLevelItem(row);
        const QString control = QC_LIST().value(row - 1);
        for (qsizetype column = 0; column < targets.size(); ++column) {
            const QString explanation =
                sample_target_explanation_text(explanations, control, targets[column]);
            item->setToolTip(int(column) + 1, explanation);
            item->setData(int(column) + 1, Qt::AccessibleDescriptionRole, explanation);
        }
    }
    return table;
}

} // namespace viloris
