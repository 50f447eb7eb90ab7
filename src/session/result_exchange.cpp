// What of the delivery (session/result_delivery.h) needs the export
// layer's formats, apart from the rest, so that what only writes files
// links without them.
#include "session/result_delivery.h"

#include "archive/record_hash.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace viloris {

namespace {

std::unique_ptr<QSettings> settings_at(const QString &settings_file)
{
    if (settings_file.isEmpty())
        return std::make_unique<QSettings>(u"Viloris"_s, u"Viloris"_s);
    return std::make_unique<QSettings>(settings_file, QSettings::IniFormat);
}

} // namespace

QList<ExchangeFormat> exchange_formats_from_list(const QString &list, QStringList *unknown)
{
    QList<ExchangeFormat> formats;
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        const std::optional<ExchangeFormat> format = exchange_format_from_name(part.trimmed());
        if (!format) {
            if (unknown)
                unknown->append(part.trimmed());
            continue;
        }
        if (!formats.contains(*format))
            formats.append(*format);
    }
    return formats;
}

DeliverySettings read_delivery_settings(const QString &settings_file)
{
    const std::unique_ptr<QSettings> stored = settings_at(settings_file);
    DeliverySettings settings;
    stored->beginGroup(u"exchange"_s);
    settings.outbox = stored->value(u"outbox"_s).toString().trimmed();
    if (stored->contains(u"formats"_s)) {
        // A list written by hand without quotes reads as a QStringList.
        const QVariant formats = stored->value(u"formats"_s);
        const QString list = formats.typeId() == QMetaType::QStringList ? formats.toStringList().join(u',')
                                                                        : formats.toString();
        settings.formats = exchange_formats_from_list(list, &settings.unknown_formats);
    }
    settings.mllp_host = stored->value(u"mllp_host"_s).toString().trimmed();
    const uint port = stored->value(u"mllp_port"_s, 0).toUInt();
    settings.mllp_port = port <= 65535 ? static_cast<quint16>(port) : 0;
    ExchangeSettings &exchange = settings.exchange;
    exchange.identifier_system = stored->value(u"identifier_system"_s, exchange.identifier_system).toString();
    exchange.laboratory = stored->value(u"laboratory"_s, exchange.laboratory).toString();
    exchange.receiving_application =
        stored->value(u"receiving_application"_s, exchange.receiving_application).toString();
    exchange.receiving_facility =
        stored->value(u"receiving_facility"_s, exchange.receiving_facility).toString();
    exchange.fhir_transaction = stored->value(u"fhir_transaction"_s, exchange.fhir_transaction).toBool();
    stored->endGroup();
    return settings;
}

Result<QList<ExchangeDocument>> run_exchange_documents(const ExchangeRun &run,
                                                       const QList<ExchangeFormat> &formats,
                                                       QList<ExchangeFormat> *format_of)
{
    if (run.outcome.state.LAST_ERROR != SUCCESS)
        return failure(ErrorKind::Refused, DELIVERY_NOT_PASSED);
    QList<ExchangeDocument> documents;
    for (const ExchangeFormat format : formats) {
        const QList<ExchangeDocument> made = exchange_documents(format, run);
        documents += made;
        if (format_of)
            format_of->append(QList<ExchangeFormat>(made.size(), format));
    }
    return documents;
}

QList<DeliveryRecord> folder_deliveries(const QString &folder, const QList<ExchangeDocument> &documents,
                                        const QList<ExchangeFormat> &format_of, const QStringList &written)
{
    const QString destination = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
    QList<DeliveryRecord> records;
    for (const QString &name : written) {
        for (qsizetype i = 0; i < documents.size() && i < format_of.size(); ++i) {
            if (documents[i].file_name != name)
                continue;
            records.append(DeliveryRecord{exchange_format_name(format_of[i]),
                                          name,
                                          u"folder"_s,
                                          destination,
                                          sha256_hex(documents[i].bytes),
                                          {}});
            break;
        }
    }
    return records;
}

} // namespace viloris
