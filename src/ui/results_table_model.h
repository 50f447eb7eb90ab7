#pragma once

// One research set's results (protocol/results_table.h) as an item model for
// the results window's table: the cell texts as the protocol prints them,
// each cell tinted in its call class' plot colour, the columns the protocol
// leaves out greyed and named so, and for every cell the explanation of its
// call as a tooltip, for the details pane and for screen readers.

#include "genotyping/call_explanation.h"
#include "protocol/results_table.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

namespace viloris {

inline const QString RESULTS_SAMPLE_COLUMN = u"Образец"_s;
// %1 the target's name. The headings of the columns the protocol leaves out.
inline const QString RESULTS_COLUMN_FAILED_ON_QC = u"%1 — не прошла КК"_s;
inline const QString RESULTS_COLUMN_FAILED_ON_LOAD = u"%1 — ошибка загрузки"_s;
inline const QString RESULTS_COLUMN_NOT_ANALYZED = u"%1 — не проанализирована"_s;
inline const QString RESULTS_COLUMN_NOT_REPORTED = u"%1 — не в протоколе"_s;
// %1 the target's name. Why a column's genotypes are not printed, first in
// each of its cells' explanations.
inline const QString RESULTS_WHY_FAILED_ON_QC =
    u"Мишень «%1» не прошла контроль качества ПЦР: генотип не будет напечатан в протоколе."_s;
inline const QString RESULTS_WHY_FAILED_ON_LOAD =
    u"В файле данных есть строки мишени «%1» без имени образца: мишень не прошла загрузку, генотип не "
    u"будет напечатан в протоколе."_s;
inline const QString RESULTS_WHY_NOT_ANALYZED =
    u"Мишень «%1» не проанализирована: генотип не будет напечатан в протоколе."_s;
inline const QString RESULTS_WHY_NOT_REPORTED =
    u"Контроль качества ПЦР не пройден: генотип по мишени «%1» не будет напечатан в протоколе."_s;
// %1 the sample, %2 the target's name.
inline const QString RESULTS_NO_WELL = u"Образец «%1» не исследовался по мишени «%2»."_s;
// %1 the sample, %2 the column's heading, %3 the cell text: what a screen
// reader says of a cell.
inline const QString RESULTS_SPOKEN_CELL = u"%1, %2: %3"_s;

// How a column (or an archived call) that the protocol leaves out is drawn:
// grey on grey, in italics.
inline const QColor RESULTS_LEFT_OUT_BACKGROUND = QColor(0xe4, 0xe4, 0xe4);
inline const QColor RESULTS_LEFT_OUT_TEXT = QColor(0x50, 0x50, 0x50);

// Why the protocol leaves out the calls of target `name` of `status`
// (RESULTS_WHY_*); empty when it prints them (`reportable`).
QString left_out_reason(TargetStatus status, bool reportable, const QString &name);

class ResultsTableModel final : public QAbstractTableModel {
public:
    // The plain text of a cell's explanation (the tooltip is the same text
    // laid out for a tooltip): for a target cell, why the column is left out
    // of the protocol if it is, then each of the sample's wells with the
    // rules tried; empty for a sample name.
    static constexpr int ExplanationRole = Qt::UserRole + 1;

    // `explanations` are the run's (explain_calls); the model keeps the
    // texts it needs.
    ResultsTableModel(ResultsSection section, const CallExplanations &explanations,
                      QObject *parent = nullptr);

    const ResultsSection &section() const { return section_; }
    // The heading of a column: "Образец", then each target's name, marked
    // when the protocol leaves the target out.
    QString column_heading(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant target_cell_data(int row_index, int column, int role) const;

    ResultsSection section_;
    // [row][target column]: the explanation of the cell.
    QList<QStringList> explanations_;
};

// The rows `model` shows (a filter's rows, for instance) as tab-separated
// text for the clipboard: the column headings, then one line per row, each
// line ended by "\n". A field holding a tab, a line break or a quote is
// quoted as spreadsheets quote when they copy, quotes doubled.
QString tab_separated_text(const QAbstractItemModel &model);

} // namespace viloris
