// libFuzzer target over the PDF document-information reader, which
// `viloris-cli verify` runs on whatever file it is given: any bytes must end
// in entries or a reason, never in a crash, a hang or a read past the end.
// What reads back must also survive being extended as an update, and a file
// written whole, extended by the update writer, must then be in the form in
// which the program saves protocols (unless it already named Keywords twice,
// which the writer keeps, or its XMP packet, which the update does not touch,
// now disagrees with the information or is missing).

#include "pdf/pdf_document_info.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray pdf(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto saved = viloris::read_saved_pdf_document_info(pdf);
    if (!viloris::read_pdf_document_info(pdf)) {
        if (saved)
            __builtin_trap(); // the saved form is read the same way
        return 0;
    }
    const auto updated = viloris::with_pdf_document_info(pdf, {{"Keywords", u"x.txt; SHA-256 0"_s}});
    if (updated && !viloris::read_pdf_document_info(*updated))
        __builtin_trap(); // an update this reader wrote must read back
    static const QString written_whole =
        u"не в том виде, в каком программа сохраняет протоколы: он записан целиком, без обновления, "
        u"которое добавляет сведения о документе"_s;
    if (updated && saved && saved->change == written_whole) {
        const auto after = viloris::read_saved_pdf_document_info(*updated);
        // The update writes the information dictionary alone: a packet
        // that no longer agrees with it (or none at all) is the one other
        // reason the reader may give; and the catalogue, which the packet is
        // looked for through, may be what the file lacks.
        if (!after && !after.error().text.startsWith(u"PDF повреждён"_s))
            __builtin_trap();
        if (after && after->change && !after->change->contains(u"записей Keywords"_s) &&
            !after->change->contains(u"метаданн"_s))
            __builtin_trap();
    }
    return 0;
}
