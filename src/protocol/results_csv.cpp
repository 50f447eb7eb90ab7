#include "protocol/results_csv.h"

#include "catalogue/assay_catalogue.h"
#include "protocol/protocol_model.h"

#include <QStringList>

namespace viloris {

namespace {

QString csv_row(const QStringList &fields)
{
    QStringList out;
    for (const QString &field : fields)
        out.append(delimited_field(field, u','));
    return out.join(u',') + u"\r\n"_s;
}

// The long-form rows, each led by `lead` (no field, or the export's path).
QString results_csv_rows(const RunState &state, const QStringList &lead)
{
    QString csv;
    if (state.LAST_ERROR != SUCCESS)
        return csv;
    for (const ProtocolSection &section : protocol_sections(state)) {
        for (const QStringList &row : section.rows) {
            for (qsizetype k = 0; k < section.targets.size(); ++k) {
                csv += csv_row(lead + QStringList{section.research_set, row.value(0),
                                                  targets_name_for_pdf_report().value(section.targets[k]),
                                                  row.value(k + 1)});
            }
        }
    }
    return csv;
}

const QStringList kCsvColumns = {u"research_set"_s, u"sample"_s, u"target"_s, u"genotype"_s};

} // namespace

QString delimited_field(const QString &text, QChar delimiter)
{
    if (!text.contains(delimiter) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

QString results_csv(const RunState &state)
{
    return csv_row(kCsvColumns) + results_csv_rows(state, {});
}

QString results_csv_header_with_file()
{
    return csv_row(QStringList{u"file"_s} + kCsvColumns);
}

QString results_csv_rows_with_file(const RunState &state, const QString &file)
{
    return results_csv_rows(state, {file});
}

QByteArray results_csv_bytes(const QString &csv)
{
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

} // namespace viloris
