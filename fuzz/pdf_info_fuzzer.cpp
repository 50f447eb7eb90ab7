// libFuzzer target over the PDF document-information reader, which
// `viloris-cli verify` runs on whatever file it is given: any bytes must end
// in entries or a reason, never in a crash, a hang or a read past the end.
// What reads back must also survive being extended as an update.

#include "pdf/pdf_document_info.h"

#include <cstddef>
#include <cstdint>
#include <variant>

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray pdf(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto info = viloris::read_pdf_document_info(pdf);
    if (!std::holds_alternative<viloris::PdfInfoEntries>(info))
        return 0;
    const auto updated = viloris::with_pdf_document_info(pdf, {{"Keywords", u"x.txt; SHA-256 0"_s}});
    if (const auto *bytes = std::get_if<QByteArray>(&updated)) {
        const auto again = viloris::read_pdf_document_info(*bytes);
        if (!std::holds_alternative<viloris::PdfInfoEntries>(again))
            __builtin_trap(); // an update this reader wrote must read back
    }
    return 0;
}
