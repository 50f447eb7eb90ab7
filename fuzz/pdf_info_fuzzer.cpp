// libFuzzer target over the PDF document-information reader, which
// `viloris-cli verify` runs on whatever file it is given: any bytes must end
// in entries or a reason, never in a crash, a hang or a read past the end.
// What reads back must also survive being extended as an update.

#include "pdf/pdf_document_info.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray pdf(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (!viloris::read_pdf_document_info(pdf))
        return 0;
    const auto updated = viloris::with_pdf_document_info(pdf, {{"Keywords", u"x.txt; SHA-256 0"_s}});
    if (updated && !viloris::read_pdf_document_info(*updated))
        __builtin_trap(); // an update this reader wrote must read back
    return 0;
}
