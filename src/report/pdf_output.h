#pragma once

// Paints the laid-out pages of a protocol onto a PDF writer and writes the
// file. The writer is set to 72 dpi, so one device unit is one point, the
// unit the layout measures in.

#include "pdf/pdf_document_info.h"
#include "pdf/pdf_metadata.h"
#include "platform/file_io.h"
#include "platform/version.h"
#include "report/report_document.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class QIODevice;
class QPdfWriter;
class QTextDocument;

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

inline const QString PROTOCOL_PDF_TITLE = u"Протокол"_s;
inline const QString PROTOCOL_PDF_CREATOR = u"ПО Вилорис %1"_s.arg(VILORIS_VERSION);

// A4 portrait, margins left 20 mm, right 10 mm, top 10 mm, bottom 10 mm,
// 72 dpi, the document's title (the protocols': PROTOCOL_PDF_TITLE) and
// creator, and PDF/A-1b: Qt then embeds the XMP metadata, an sRGB output
// intent and a file identifier.
void set_up_protocol_page(QPdfWriter &writer, const QString &title = PROTOCOL_PDF_TITLE);

// Prints `elements` as PDF into the open `device` through Qt's text
// documents and PDF engine, the pages of lay_out_pages one after another.
// Each page's PDF holds the text printed on that page only (see
// keep_blocks_on_their_pages). `xmp_metadata` is the document's XMP packet;
// when empty, Qt writes its own. `title` is the document's title. False
// when the PDF engine cannot start on the device.
bool print_document(const ElementList &elements, QIODevice &device, const QByteArray &xmp_metadata = {},
                    const QString &title = PROTOCOL_PDF_TITLE);

// Cuts every block of `document` whose lines lie on more than one page into
// one block per page, at the first line of each further page. The lines stay
// where they were. Qt draws a block whole when it meets the page being
// printed, and clips away on paper what lies outside, but the PDF engine
// keeps those lines as text: a search of the file would find a long sample
// name's lines on the page before and after their own. A block that lies on
// one page is left out of the pages it does not meet. A justified paragraph
// cut so prints its last line on the first page unjustified.
void keep_blocks_on_their_pages(QTextDocument &document);

// The metadata of a protocol made at `created` (to the second): `title`
// (the protocols' by default) and the creator above, Qt as the producer,
// and Subject and Keywords from `information`, the only entries it may hold.
PdfDocumentMetadata protocol_metadata(const PdfInfoEntries &information, const QDateTime &created,
                                      const QString &title = PROTOCOL_PDF_TITLE);

// Writes `elements` to `path` through write_file_atomically: the file appears
// whole or not at all, and an existing file of that name is replaced only by
// a complete protocol. The file is PDF/A-1b: Qt's document, the fonts'
// /BaseFont carrying the subset tag, and one incremental update holding only
// the information dictionary, which then agrees with the XMP metadata
// (protocol_metadata) entry by entry; `information` (Subject, Keywords) is
// in both and shown on no page. On failure returns the system's reason.
// With `anchor`, the XMP metadata carries it too (pdf_a1b_xmp_packet).
// `title` is the document's title in both: the protocols' unless another
// document (the conclusion) names its own.
Result<void> write_document_to_pdf(const ElementList &elements, const QString &path,
                                   const PdfInfoEntries &information = {},
                                   const std::optional<ArchiveAnchor> &anchor = std::nullopt,
                                   const QString &title = PROTOCOL_PDF_TITLE);

} // namespace viloris
