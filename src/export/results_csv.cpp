#include "export/results_csv.h"

#include "catalogue/assay_catalogue.h"
#include "export/csv.h"
#include "protocol/protocol_model.h"

#include <QStringList>

namespace viloris {

namespace {

// The long-form rows, each led by `lead` (no field, or the export's path).
QString results_csv_rows(const RunState &state, const QStringList &lead)
{
    QString csv;
    if (state.LAST_ERROR != SUCCESS)
        return csv;
    for (const ProtocolSection &section : protocol_sections(state)) {
        for (const QStringList &row : section.rows) {
            for (qsizetype k = 0; k < section.targets.size(); ++k) {
                csv += csv_line(lead + QStringList{section.research_set, row.value(0),
                                                   targets_name_for_pdf_report().value(section.targets[k]),
                                                   row.value(k + 1)});
            }
        }
    }
    return csv;
}

const QStringList kCsvColumns = {u"research_set"_s, u"sample"_s, u"target"_s, u"genotype"_s};

} // namespace

QString results_csv(const RunState &state)
{
    return csv_line(kCsvColumns) + results_csv_rows(state, {});
}

QString results_csv_header_with_file()
{
    return csv_line(QStringList{u"file"_s} + kCsvColumns);
}

QString results_csv_rows_with_file(const RunState &state, const QString &file)
{
    return results_csv_rows(state, {file});
}

QByteArray results_csv_bytes(const QString &csv)
{
    return csv_file_bytes(csv);
}

} // namespace viloris
