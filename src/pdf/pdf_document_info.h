#pragma once

// The document information of a PDF file (Title, Subject, Keywords, ...),
// read the way a PDF reader finds it: the last startxref, the
// cross-reference tables back through /Prev, the trailer's /Info reference,
// and that object's dictionary. Nothing searches the bytes for a pattern to
// find it, so a text that merely appears inside a page or a font is never
// taken for the document's information. (The saved-form check below looks
// for an earlier startxref, but only ever to refuse a file.)
//
// Protocols carry the export they were made from in their information, added
// after the document is written as an incremental update: a newer version of
// the information object with its own cross-reference section, the way PDF
// editors change a file without rewriting it. The pages are not touched.

#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace viloris {

// Entry name (without the slash) -> text, in the dictionary's order. Only
// text entries are listed; dates stay in their PDF form ("D:2026..."). A
// name the dictionary holds twice is listed once, with the value readers
// show: the last.
using PdfInfoEntries = QList<std::pair<QByteArray, QString>>;

// The document information, or why it cannot be read (the error's text, for
// a person): not a PDF, damaged, a cross-reference stream (files re-saved
// with compressed object streams, or hybrid files that carry one beside the
// table), encrypted, or without an information dictionary.
Result<PdfInfoEntries> read_pdf_document_info(const QByteArray &pdf);

// The document information of a protocol, and whether the file is still
// exactly in the form in which the program saves one: the PDF writer's file
// with one classic cross-reference table, then exactly one incremental update
// that holds only the information object (its table lists that one object,
// its trailer's /Info names it, and its trailer holds nothing but /Size,
// /Root, /Info, /Prev and /ID, /Root unchanged), then nothing after the final
// %%EOF but at most one end of line; and one Keywords entry in that
// information.
struct SavedPdfInfo {
    PdfInfoEntries entries; // as read_pdf_document_info gives them
    // How the file differs from that form, as the rest of a sentence about
    // the protocol, in Russian ("изменён после сохранения: дописано
    // обновлений: 2", "не в том виде, в каком программа сохраняет
    // протоколы: ..."), the first difference in file order; absent when it
    // does not differ.
    std::optional<QString> change;
};
// Fails as read_pdf_document_info does, and also when the file is damaged in
// a way that a reader passes over: bytes after the final %%EOF (a file cut
// short inside an update ends that way), no %%EOF, an original trailer with
// /Encrypt, or an offset in the original cross-reference table that does not
// point at its object. Time
// and memory stay linear in the file's size, whatever its bytes.
Result<SavedPdfInfo> read_saved_pdf_document_info(const QByteArray &pdf);

// The XMP packet of the catalogue's /Metadata stream, as its bytes stand in
// the file; absent when the catalogue names none. Fails as
// read_pdf_document_info does, and for a /Metadata that is not an unfiltered
// stream of the length it gives.
Result<std::optional<QByteArray>> read_pdf_xmp_packet(const QByteArray &pdf);

// The value of one entry, if present.
std::optional<QString> pdf_info_value(const PdfInfoEntries &entries, const QByteArray &name);

// `pdf` with its information extended by `additions` (entries of the same
// name are replaced, the others kept) as an incremental update. Fails, with
// the reason, when `pdf`'s information cannot be read as above.
Result<QByteArray> with_pdf_document_info(const QByteArray &pdf, const PdfInfoEntries &additions);

// The Keywords text that ties a protocol to its export: the export's file
// name, then "; SHA-256 " and the 64 lower-case hex digits of the SHA-256 of
// its bytes. The checksum comes last, so that any file name reads back.
QString export_trace_keywords(const QString &export_file_name, const QByteArray &sha256_hex);
// The checksum of such a Keywords text; absent when the text has none.
std::optional<QByteArray> sha256_of_trace_keywords(const QString &keywords);

} // namespace viloris
