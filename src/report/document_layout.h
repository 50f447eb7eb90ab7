#pragma once

// Lays a protocol's element list out as one QTextDocument: paragraphs set
// from their mark-up, tables with their merges, grid lines and fonts, text
// broken into lines within the columns, and the document cut into pages of
// the printable area. The document measures in points: the PDF writer is set
// to 72 dpi (pdf_output.h), so one device unit is one point and the lengths
// of the element list are taken as they stand.

#include "report/report_document.h"

#include <QSizeF>
#include <QTextDocument>

#include <memory>

namespace viloris {

// Font size in points of plain-text cells (the sample rows).
inline constexpr int PLAIN_CELL_FONT_SIZE = 10;

// Cell padding in points: enough to keep text off the grid lines, small
// enough that a full table of 28 samples stays on one page.
inline constexpr double CELL_PADDING_LEFT_RIGHT = 3;
inline constexpr double CELL_PADDING_TOP_BOTTOM = 2.5;
// Line height of plain-text cells: 10 on 12, like the header cells' 11 on 12.
inline constexpr double PLAIN_CELL_LEADING = 12;

// Whether `text` has a word (a run without a break opportunity) of more than
// 1,000 characters. lay_out_document breaks such a word itself, where Qt
// would, before Qt lays it out: Qt's own breaking of it takes time with the
// square of its length. Text put into a laid-out document later must not
// hold one.
bool has_long_word(const QString &text);

// The printable area of a protocol page in points (180 mm x 277 mm): A4
// portrait less the margins, left 20 mm, right 10 mm, top 10 mm, bottom 10 mm.
QSizeF protocol_page_body();

// Builds the document of `elements`, measured in points, with pages of the
// printable area of a protocol page: one document page per printed page. A
// page break element makes the element after it start a new page. Paragraphs
// are set in the family PDFFONTNAME from their mark-up, in normal weight
// only; table cells wrap long text within their column, at a word boundary
// where one fits and anywhere otherwise. An empty list gives a document of
// one empty page. A table that does not fit is continued by Qt, which may
// break a row over two pages and repeats the header rows below the table's
// top margin; lay_out_pages (pagination.h) cuts such a table between rows
// instead.
std::unique_ptr<QTextDocument> lay_out_document(const ElementList &elements);

} // namespace viloris
