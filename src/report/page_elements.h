#pragma once

// The pieces every protocol table is built from: the title block, the eight
// header rows, the table style and the footer. Each call builds its pieces
// anew and appends them to a list the caller owns; nothing keeps state.
//
// A protocol writer uses them in this order for every table: draw_title into
// the element list; draw_table_header into a fresh row list; its own sample
// rows into that list; the table with get_data_table_style into the element
// list; draw_footer into the element list.

#include "report/report_document.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace viloris {

// Number of header rows at the top of every protocol table; they repeat when
// a table runs onto the next page.
inline constexpr int PROTOCOL_HEADER_ROWS = 8;

// Research set key -> its one title text, or variant key ("MANY", "SINGLE",
// "M-SINGLE", "F2F5", "F2", "F5") -> title text. Titles are mark-up; "%1"
// and "%2" stand for the target names and the gene names.
using TitleTemplate = std::variant<QString, QHash<QString, QString>>;
const QHash<QString, TitleTemplate> &titles_for_report_by_sets();

// Appends the title block of `research_set`: "Протокол", a 2 mm space,
// the title chosen by which targets passed, a 10 mm space. `success_targets`
// are the passing targets of the set in the set's own order, never empty.
// CYP2C19 and VKORC take the "SINGLE" text for one target and "MANY" for
// more; VKORC names each gene once, and takes "M-SINGLE" ("в гене") when
// several targets of one gene pass. F2F5 takes "F2F5" when both genes pass,
// else "F2" or "F5".
void draw_title(ElementList &elements, const QString &research_set, const QStringList &success_targets);

// The eight header rows as mark-up texts: row 6 holds one cell and one per
// target, the others two cells each. `operator_name` and `study_date` are
// escaped so that they print exactly as typed, whatever mark-up characters
// they hold.
QList<QStringList> get_data_header(const QString &operator_name, const QString &study_date,
                                   const QStringList &success_targets);

// Appends the eight header rows to `data`, each filled with empty cells to
// 1 + n cells and every cell a paragraph in the header-cell style.
void draw_table_header(QList<TableRow> &data, const QString &operator_name, const QString &study_date,
                       const QStringList &success_targets);

// The eleven style operations of a protocol table with `num_targets` target
// columns, in the order they apply: the header merges, the 0.5 pt grid from
// row 5 to the end, the merges of the column headings, the face `fontname`
// for every cell, top alignment of column 0 in rows 0 to 3.
QList<TableStyleCommand> get_data_table_style(int num_targets, const QString &fontname);

// Appends a 5 mm space and the footer paragraph.
void draw_footer(ElementList &elements);

} // namespace viloris
