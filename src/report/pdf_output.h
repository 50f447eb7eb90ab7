#pragma once

// Paints the laid-out pages of a protocol onto a PDF writer and writes the
// file. The writer is set to 72 dpi, so one device unit is one point, the
// unit the layout measures in.

#include "pdf/pdf_document_info.h"
#include "platform/file_io.h"
#include "report/report_document.h"

#include <QString>

#include <optional>

class QIODevice;
class QPdfWriter;

namespace viloris {

using namespace Qt::Literals::StringLiterals;

inline const QString PROTOCOL_PDF_TITLE = u"Протокол"_s;
inline const QString PROTOCOL_PDF_CREATOR = u"ПО Вилорис 1.0"_s;

// A4 portrait, margins left 20 mm, right 10 mm, top 10 mm, bottom 10 mm,
// 72 dpi, and the document's title and creator.
void set_up_protocol_page(QPdfWriter &writer);

// Prints `elements` as PDF into the open `device` through Qt's text
// documents and PDF engine, the pages of lay_out_pages one after another.
// False when the PDF engine cannot start on the device. This is the general
// path: protocols take it only when the direct one below cannot show them.
bool print_document(const ElementList &elements, QIODevice &device);

// The PDF of `elements`, laid out by lay_out_page_contents and written by
// write_pdf_pages: the same pages as print_document makes, several times
// faster. Nothing when the elements or their faces need the general path.
std::optional<QByteArray> print_document_directly(const ElementList &elements);

// Writes `elements` to `path` through write_file_atomically: the file appears
// whole or not at all, and an existing file of that name is replaced only by
// a complete protocol. `information` is added to the document information
// (Subject, Keywords), which no page shows. On failure returns the system's
// reason.
Result<void> write_document_to_pdf(const ElementList &elements, const QString &path,
                                   const PdfInfoEntries &information = {});

} // namespace viloris
