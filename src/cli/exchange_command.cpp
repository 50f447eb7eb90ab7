#include "cli/exchange_command.h"

#include "archive/run_archive.h"
#include "catalogue/unicode_text.h"
#include "cli/cli_app.h"
#include "interpretation/interpretation.h"
#include "report/report_fonts.h"
#include "session/result_delivery.h"

#include <QDir>

namespace viloris {

Result<QList<ExchangeFormat>> exchange_formats_option(const QString &option, const QString &value)
{
    QStringList unknown;
    const QList<ExchangeFormat> formats = exchange_formats_from_list(value, &unknown);
    if (formats.isEmpty() || !unknown.isEmpty() || value.split(u',').size() != formats.size())
        return failure(
            u"viloris-cli: %1 — fhir, hl7v2 или vcf либо список через запятую, каждый один раз\n"_s.arg(
                option));
    return formats;
}

int write_exchange_documents(const RunOutcome &outcome, const QString &export_path,
                             const QList<ExchangeFormat> &formats, const QString &folder,
                             const QString &operator_name, const QString &date, QTextStream &out,
                             QTextStream &err, const DeliveredFile &delivered)
{
    const DeliverySettings settings = read_delivery_settings(QString());
    const RunInterpretation interpretation = interpret_run(outcome.state);
    QDateTime made_at = QDateTime::currentDateTimeUtc();
    made_at.setTime(QTime(made_at.time().hour(), made_at.time().minute(), made_at.time().second()));
    const ExchangeRun run{outcome, interpretation,    operator_name,    date,
                          made_at, report_fonts_draw, settings.exchange};
    QList<ExchangeFormat> format_of;
    const Result<QList<ExchangeDocument>> documents = run_exchange_documents(run, formats, &format_of);
    if (!documents) {
        err << visible_text(export_path) << u": "_s << documents.error().text << u'\n';
        return EXIT_NOT_PASSED;
    }
    const DeliveryOutcome outcome_of_delivery = deliver_documents(folder, *documents);
    const QDir dir(folder);
    for (const QString &name : outcome_of_delivery.written)
        out << visible_text(dir.filePath(name)) << u'\n';
    out.flush();
    if (delivered) {
        for (const DeliveryRecord &record :
             folder_deliveries(folder, *documents, format_of, outcome_of_delivery.written))
            delivered(record);
    }
    if (outcome_of_delivery.complete())
        return EXIT_PASSED;
    err << visible_text(export_path) << u": "_s << outcome_of_delivery.failure->text << u'\n';
    err.flush();
    return EXIT_WRITE_FAILED;
}

} // namespace viloris
