#include "ui/results_table_model.h"

#include "export/csv.h"
#include "plot/plot_scene.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <cmath>

namespace viloris {

namespace {

// The plot's class colours are strong, meant for markers; behind text they
// are mixed with white, so that dark text on them keeps its contrast.
constexpr double CELL_TINT = 0.3;
const QColor CELL_TEXT = QColor(0x1a, 0x1a, 0x1a);

QColor tint(const QColor &color)
{
    const auto mix = [](int channel) { return int(std::lround(255 - (255 - channel) * CELL_TINT)); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

QString left_out_reason(const ResultsColumn &column)
{
    return left_out_reason(column.status, column.reportable, column.name);
}

QString cell_explanation(const CallExplanations &explanations, const QString &sample,
                         const ResultsColumn &column, const ResultsCell &cell)
{
    QStringList parts;
    if (const QString reason = left_out_reason(column); !reason.isEmpty())
        parts.append(reason);
    if (cell.call_class)
        parts.append(sample_target_explanation_text(explanations, sample, column.target));
    else
        parts.append(RESULTS_NO_WELL.arg(sample, column.name));
    return parts.join(u"\n\n"_s);
}

// The plain text escaped into mark-up: a sample named "<lab>" would otherwise
// be read as a tag and vanish. Line breaks and the indentation of the rules
// stay; a long line wraps at the tooltip's width instead of running off the
// screen.
QString tooltip_markup(const QString &plain)
{
    return u"<p style=\"white-space:pre-wrap\">"_s + plain.toHtmlEscaped() + u"</p>"_s;
}

} // namespace

QString left_out_reason(TargetStatus status, bool reportable, const QString &name)
{
    if (reportable)
        return {};
    switch (status) {
    case TARGET_FAILED_ON_QC:
        return RESULTS_WHY_FAILED_ON_QC.arg(name);
    case TARGET_FAILED_ON_LOAD:
        return RESULTS_WHY_FAILED_ON_LOAD.arg(name);
    case TARGET_NOT_ANALYZED:
        return RESULTS_WHY_NOT_ANALYZED.arg(name);
    case TARGET_SUCCESS:
        break;
    }
    return RESULTS_WHY_NOT_REPORTED.arg(name);
}

ResultsTableModel::ResultsTableModel(ResultsSection section, const CallExplanations &explanations,
                                     QObject *parent)
    : QAbstractTableModel(parent)
    , section_(std::move(section))
{
    for (const ResultsRow &row : section_.rows) {
        QStringList texts;
        for (qsizetype c = 0; c < section_.columns.size(); ++c)
            texts.append(cell_explanation(explanations, row.sample, section_.columns[c], row.cells.value(c)));
        explanations_.append(texts);
    }
}

QString ResultsTableModel::column_heading(int column) const
{
    if (column == 0)
        return RESULTS_SAMPLE_COLUMN;
    const ResultsColumn &target = section_.columns.at(column - 1);
    if (target.reportable)
        return target.name;
    switch (target.status) {
    case TARGET_FAILED_ON_QC:
        return RESULTS_COLUMN_FAILED_ON_QC.arg(target.name);
    case TARGET_FAILED_ON_LOAD:
        return RESULTS_COLUMN_FAILED_ON_LOAD.arg(target.name);
    case TARGET_NOT_ANALYZED:
        return RESULTS_COLUMN_NOT_ANALYZED.arg(target.name);
    case TARGET_SUCCESS:
        break;
    }
    return RESULTS_COLUMN_NOT_REPORTED.arg(target.name);
}

int ResultsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(section_.rows.size());
}

int ResultsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(section_.columns.size()) + 1;
}

QVariant ResultsTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (index.column() > 0)
        return target_cell_data(index.row(), index.column(), role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return section_.rows.at(index.row()).sample;
    case ExplanationRole:
        return QString();
    default:
        return {};
    }
}

QVariant ResultsTableModel::target_cell_data(int row_index, int column, int role) const
{
    const ResultsRow &row = section_.rows.at(row_index);
    const ResultsColumn &target = section_.columns.at(column - 1);
    const ResultsCell &cell = row.cells.at(column - 1);
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case ExplanationRole:
    case Qt::AccessibleDescriptionRole:
        return explanations_.at(row_index).at(column - 1);
    case Qt::ToolTipRole:
        return tooltip_markup(explanations_.at(row_index).at(column - 1));
    case Qt::AccessibleTextRole:
        return RESULTS_SPOKEN_CELL.arg(row.sample, column_heading(column), cell.text);
    case Qt::BackgroundRole:
        if (!target.reportable)
            return QBrush(RESULTS_LEFT_OUT_BACKGROUND);
        if (cell.call_class)
            return QBrush(tint(call_class_color(*cell.call_class)));
        return {};
    case Qt::ForegroundRole:
        if (!target.reportable)
            return QBrush(RESULTS_LEFT_OUT_TEXT);
        if (cell.call_class)
            return QBrush(CELL_TEXT);
        return {};
    case Qt::FontRole:
        if (!target.reportable) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    default:
        return {};
    }
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return column_heading(section);
    case Qt::ToolTipRole:
        if (section == 0)
            return {};
        if (const QString reason = left_out_reason(section_.columns.at(section - 1)); !reason.isEmpty())
            return reason;
        return {};
    default:
        return {};
    }
}

QString tab_separated_text(const QAbstractItemModel &model)
{
    const auto line = [&](const auto &field_at) -> QString {
        QStringList fields;
        for (int c = 0; c < model.columnCount(); ++c)
            fields.append(delimited_field(field_at(c), u'\t'));
        return fields.join(u'\t') + u'\n';
    };
    QString text = line([&](int c) { return model.headerData(c, Qt::Horizontal).toString(); });
    for (int r = 0; r < model.rowCount(); ++r)
        text += line([&](int c) { return model.index(r, c).data().toString(); });
    return text;
}

} // namespace viloris
