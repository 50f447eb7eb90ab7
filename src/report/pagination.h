#pragma once

// Cuts a protocol's element list into documents that each print from the top
// of a new page, so that no table row is split between two pages and each
// page's PDF holds only its own text.

#include "report/report_document.h"

#include <QList>
#include <QTextDocument>

#include <memory>
#include <vector>

namespace viloris {

// The elements of each page: `elements` cut at its page breaks. An empty list
// gives one empty page.
QList<ElementList> split_at_page_breaks(const ElementList &elements);

// The documents of `elements`, each printed from the top of a new page: one
// for each part of split_at_page_breaks, laid out by lay_out_document, or more
// than one when a table of the part does not fit on its page. Such a table is
// cut between rows: the rows that fit stay on the page, and the table goes on
// in the next document, which starts at the top of its page with the table's
// header rows (repeat_rows), followed by the rest of the rows, as many as fit
// there, and so on; the elements after the table follow its last rows. A row
// is never split over two pages, except one that is taller than a page can
// hold under the header rows: it gets a document of its own, which runs onto
// further pages. A part whose tables fit is laid out exactly as by
// lay_out_document.
//
// Qt draws a page of a document together with the first lines of the page
// after it, clipped away on paper but left in the PDF as text; a document per
// page keeps each page's PDF to its own content.
std::vector<std::unique_ptr<QTextDocument>> lay_out_pages(const ElementList &elements);

// The documents of one part of split_at_page_breaks (elements without a page
// break), cut as lay_out_pages cuts it.
std::vector<std::unique_ptr<QTextDocument>> lay_out_part(ElementList part);

} // namespace viloris
