#include "export/export_document.h"

using namespace Qt::Literals::StringLiterals;

namespace viloris {

QString export_format_name(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Fhir:
        return u"fhir"_s;
    case ExportFormat::Hl7v2:
        return u"hl7v2"_s;
    case ExportFormat::Vcf:
        return u"vcf"_s;
    }
    return {};
}

std::optional<ExportFormat> export_format_from_name(const QString &name)
{
    for (const ExportFormat format : {ExportFormat::Fhir, ExportFormat::Hl7v2, ExportFormat::Vcf}) {
        if (export_format_name(format) == name)
            return format;
    }
    return std::nullopt;
}

QList<ExportDocument> export_documents(ExportFormat format, const ExportRun &run)
{
    // Only a run that passed quality control reports anything, as with the
    // protocols.
    if (run.outcome.state.LAST_ERROR != SUCCESS)
        return {};
    switch (format) {
    case ExportFormat::Fhir:
        return fhir_documents(run);
    case ExportFormat::Hl7v2:
        return hl7v2_documents(run);
    case ExportFormat::Vcf:
        return vcf_documents(run);
    }
    return {};
}

} // namespace viloris
