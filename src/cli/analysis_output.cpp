#include "cli/analysis_output.h"

#include "qc/control_table.h"

#include <algorithm>

namespace viloris {

QString analysis_text(const RunOutcome &outcome)
{
    // Each cell is one or two lines; the table is printed line by line with
    // every column padded to its widest line.
    const QList<QStringList> rows = two_line_control_table_rows(control_table_rows(outcome));
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.append(0);
            for (const QString &line : row[c].split(u'\n'))
                widths[c] = std::max(widths[c], line.size());
        }
    }
    QString table;
    for (const QStringList &row : rows) {
        for (int line = 0; line < 2; ++line) {
            QString text;
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QStringList lines = row[c].split(u'\n');
                text += lines.value(line).leftJustified(widths[c] + 2);
            }
            table += text.trimmed().isEmpty() ? QString() : text.trimmed() + u'\n';
        }
    }
    const PaneTexts panes = pane_texts(outcome);
    return panes.samples + u"\n"_s + table + u"\n"_s + panes.qc;
}

} // namespace viloris
