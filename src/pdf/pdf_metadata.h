#pragma once

// The document information of a PDF/A-1b file in its two forms: the
// information dictionary and the XMP metadata packet. PDF/A requires the two
// to agree entry by entry (Title with dc:title, Subject with dc:description,
// CreationDate with xmp:CreateDate, ...); both are made here from one value,
// so that they cannot drift apart.

#include "pdf/pdf_document_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace viloris {

// A protocol's link into the archive's hash chain: the record of the run it
// was written from, by number, and that record's hash as the archive held it
// when the protocol was written. The protocol's own record cannot be the
// anchor: it holds the file's SHA-256, which the anchor would change.
struct ArchiveAnchor {
    qint64 record = 0;
    QString record_hash; // lower-case hex SHA-256

    friend bool operator==(const ArchiveAnchor &, const ArchiveAnchor &) = default;
};

struct PdfDocumentMetadata {
    QString title;
    QString creator;  // the program that made the content (Creator, xmp:CreatorTool)
    QString producer; // the PDF library (Producer, pdf:Producer)
    QString subject;  // left out of both forms when empty
    QString keywords; // left out of both forms when empty
    // Whole seconds: the PDF date form has no fractions, and a fraction in
    // the XMP date alone would make the two disagree.
    QDateTime created;
    // Written in the XMP packet only, in the program's own namespace
    // (ARCHIVE_ANCHOR_NAMESPACE); absent, the packet is as it was before
    // protocols carried anchors.
    std::optional<ArchiveAnchor> anchor = std::nullopt;
};

// The namespace of the anchor's properties, viloris:ArchiveRecord (an
// integer) and viloris:ArchiveRecordHash (a text).
inline const QString ARCHIVE_ANCHOR_NAMESPACE = QStringLiteral("http://ns.viloris.ru/archive/1.0/");

// The instant in the PDF date form, with the offset from UTC of `time`:
// "D:20261216234000+01'00'", or "D:20261216234000Z" at UTC.
QString pdf_date(const QDateTime &time);

// The same instant as an XMP (ISO 8601) date: "2026-12-16T23:40:00+01:00",
// or "2026-12-16T23:40:00Z" at UTC.
QString xmp_date(const QDateTime &time);

// The information dictionary's text entries: Title, Creator, Producer,
// CreationDate, then Subject and Keywords when not empty.
PdfInfoEntries pdf_info_entries(const PdfDocumentMetadata &metadata);

// The XMP packet (UTF-8) that a PDF/A-1b file carries in its catalogue's
// /Metadata: the same entries as pdf_info_entries, each text XML-escaped,
// and the PDF/A identification entries (pdfaid:part, pdfaid:conformance) of PDF/A-1b;
// with an anchor, its two properties and the description of their schema
// that PDF/A-1 requires for a property outside the XMP standard schemas
// (pdfaExtension:schemas).
QByteArray pdf_a1b_xmp_packet(const PdfDocumentMetadata &metadata);

// How an XMP packet disagrees with the document information it goes with,
// over the entries pdf_a1b_xmp_packet writes in both (Title and dc:title,
// Creator and xmp:CreatorTool, Producer and pdf:Producer, CreationDate and
// xmp:CreateDate as the same instant and offset, Subject and
// dc:description, Keywords and pdf:Keywords): the first entry whose values
// differ, that one form has and the other lacks, or that the packet holds
// twice, as the rest of a Russian sentence about the file; absent when
// they agree. Other properties (of other namespaces) are not compared. A
// packet that is not well-formed XML disagrees.
std::optional<QString> xmp_disagreement(const QByteArray &packet, const PdfInfoEntries &information);

// The anchor an XMP packet carries; absent when it carries none. Fails, with
// the rest of a Russian sentence about the file, for a packet that is not
// well-formed XML or an anchor that is not whole: one property without the
// other, a property written twice, a record number that is not a positive
// decimal integer, a hash that is not 64 lower-case hex digits.
Result<std::optional<ArchiveAnchor>> xmp_archive_anchor(const QByteArray &packet);

// The anchor of a PDF file's XMP metadata (read_pdf_xmp_packet); absent when
// the file has no metadata or no anchor in it.
Result<std::optional<ArchiveAnchor>> read_pdf_archive_anchor(const QByteArray &pdf);

} // namespace viloris
