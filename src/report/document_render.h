#pragma once

// Lays a protocol's element list out as a QTextDocument on A4 pages and
// writes it as a PDF. The document measures in points: the writer is set to
// 72 dpi, so one device unit is one point and the lengths of the element list
// are taken as they stand.

#include "report/protocol_writer.h"
#include "report/report_document.h"

#include <QSizeF>
#include <QString>
#include <QTextDocument>

#include <memory>
#include <vector>

class QIODevice;
class QPdfWriter;

namespace viloris {

using namespace Qt::Literals::StringLiterals;

inline const QString PROTOCOL_PDF_TITLE = u"Протокол"_s;
inline const QString PROTOCOL_PDF_CREATOR = u"ПО Вилорис 1.0"_s;

// Font size in points of plain-text cells (the sample rows).
inline constexpr int PLAIN_CELL_FONT_SIZE = 10;

// A4 portrait, margins left 20 mm, right 10 mm, top 10 mm, bottom 10 mm,
// 72 dpi, and the document's title and creator.
void set_up_protocol_page(QPdfWriter &writer);

// The printable area of a protocol page in points (180 mm x 277 mm).
QSizeF protocol_page_body();

// Builds the document of `elements`, measured in points, with pages of the
// printable area of a protocol page: one document page per printed page. A page break
// element makes the element after it start a new page. Paragraphs are set in
// the family PDFFONTNAME from their mark-up, in normal weight only; table
// cells wrap long text within their column, at a word boundary where one
// fits and anywhere otherwise. An empty list gives a document of one empty
// page. A table that does not fit is continued by Qt, which may break a row
// over two pages and repeats the header rows below the table's top margin;
// lay_out_pages cuts such a table between rows instead.
std::unique_ptr<QTextDocument> lay_out_document(const ElementList &elements);

// The elements of each page: `elements` cut at its page breaks. An empty list
// gives one empty page.
QList<ElementList> split_at_page_breaks(const ElementList &elements);

// The documents of `elements`, each printed from the top of a new page: one for
// each part of split_at_page_breaks, laid out by lay_out_document, or more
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

// Prints `elements` as PDF into the open `device`, the pages of lay_out_pages one
// after another. False when the PDF engine cannot start on the device.
bool print_document(const ElementList &elements, QIODevice &device);

// Writes `elements` to `path` through write_file_atomically: the file appears whole or not at
// all, and an existing file of that name is replaced only by a complete
// protocol. On failure returns the system's reason.
WriteOutcome write_document_to_pdf(const ElementList &elements, const QString &path);

} // namespace viloris
