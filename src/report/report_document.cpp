#include "report/report_document.h"

#include <algorithm>

namespace viloris {

ParagraphStyleSpec paragraph_style_spec(ParagraphStyle style)
{
    switch (style) {
    case ParagraphStyle::Title:
        return {11, 12, Qt::AlignHCenter};
    case ParagraphStyle::HeaderCell:
        return {11, 12, Qt::AlignLeft};
    case ParagraphStyle::Footer:
        return {10, 11, Qt::AlignJustify};
    case ParagraphStyle::Body:
        return {10, 12, Qt::AlignLeft};
    }
    Q_UNREACHABLE();
    return {};
}

Table table_part(const Table &table, qsizetype first, qsizetype last)
{
    const qsizetype header = table.repeat_rows;
    Q_ASSERT_X(0 <= header && header <= first && first <= last && last <= table.rows.size(), "table_part",
               "the piece lies after the header rows and inside the table");
    Table part;
    part.rows = table.rows.mid(0, header) + table.rows.mid(first, last - first);
    part.column_widths = table.column_widths;
    part.repeat_rows = table.repeat_rows;

    const qsizetype rows = table.rows.size();
    const auto resolved = [rows](int row) { return row < 0 ? rows + row : qsizetype(row); };
    // Rows [from, to] of the whole table, cut to [keep_from, keep_to] and
    // moved by `shift`; nothing when they do not meet.
    const auto append_cut = [&part](TableStyleCommand command, qsizetype from, qsizetype to,
                                    qsizetype keep_from, qsizetype keep_to, qsizetype shift) {
        from = std::max(from, keep_from);
        to = std::min(to, keep_to);
        if (from > to)
            return;
        command.from.row = int(from + shift);
        command.to.row = int(to + shift);
        part.style.append(command);
    };
    for (const TableStyleCommand &command : table.style) {
        const qsizetype from = resolved(command.from.row);
        const qsizetype to = resolved(command.to.row);
        append_cut(command, from, to, 0, header - 1, 0);
        append_cut(command, from, to, first, last - 1, header - first);
    }
    return part;
}

} // namespace viloris
