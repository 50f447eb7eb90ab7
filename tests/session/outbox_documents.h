#pragma once

// The documents the outbox tests deliver: large enough that a writer killed
// at a few milliseconds' notice is caught part-way, each file's bytes its
// own so that a file holding another's bytes, or half of them, shows.

#include "export/exchange_document.h"

#include <QList>

namespace viloris::testing {

inline QList<ExchangeDocument> outbox_documents(int count, qsizetype size)
{
    QList<ExchangeDocument> documents;
    for (int index = 0; index < count; ++index) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * (index + 3) + index) % 253);
        documents.append(
            ExchangeDocument{u"sample-%1.vcf"_s.arg(index, 2, 10, QChar(u'0')), bytes, std::nullopt});
    }
    return documents;
}

} // namespace viloris::testing
