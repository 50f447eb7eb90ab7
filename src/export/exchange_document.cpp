#include "export/exchange_document.h"

using namespace Qt::Literals::StringLiterals;

namespace viloris {

QString exchange_format_name(ExchangeFormat format)
{
    switch (format) {
    case ExchangeFormat::Fhir:
        return u"fhir"_s;
    case ExchangeFormat::Hl7v2:
        return u"hl7v2"_s;
    case ExchangeFormat::Vcf:
        return u"vcf"_s;
    }
    return {};
}

std::optional<ExchangeFormat> exchange_format_from_name(const QString &name)
{
    for (const ExchangeFormat format : {ExchangeFormat::Fhir, ExchangeFormat::Hl7v2, ExchangeFormat::Vcf}) {
        if (exchange_format_name(format) == name)
            return format;
    }
    return std::nullopt;
}

QList<ExchangeDocument> exchange_documents(ExchangeFormat format, const ExchangeRun &run)
{
    // Only a run that passed quality control reports anything, as with the
    // protocols.
    if (run.outcome.state.LAST_ERROR != SUCCESS)
        return {};
    switch (format) {
    case ExchangeFormat::Fhir:
        return fhir_documents(run);
    case ExchangeFormat::Hl7v2:
        return hl7v2_documents(run);
    case ExchangeFormat::Vcf:
        return vcf_documents(run);
    }
    return {};
}

} // namespace viloris
