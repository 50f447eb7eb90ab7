#pragma once

// Delivery of a run's exchange documents (FHIR, HL7 v2, VCF; export/) to
// the systems that take them: the one path the window's "Отправить в ЛИС" and
// the command line's export (and report --exchange) both take.
//
// The documents go into a folder, the outbox a laboratory information
// system watches. Every file appears there whole or not at all: it is
// written under a temporary name, ".NAME.RANDOM.part" (a leading dot and a
// trailing ".part", which a watcher must ignore; partial_file_name in
// platform/file_io.h), flushed to the disk, and only then renamed to its
// name, by a rename that never replaces a file already there. A writer
// killed part-way leaves at most such a temporary file.

#include "archive/run_archive.h"
#include "export/exchange_document.h"
#include "platform/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

// Where a workstation's exchange documents go, kept in the user's settings
// as the archive's are (archive/archive_settings.h: organisation "Viloris",
// application "Viloris"; on Linux ~/.config/Viloris/Viloris.conf), in the
// group [exchange]:
//   outbox                 the folder the LIS watches; empty: none configured
//   formats                which formats go there: "fhir,hl7v2,vcf" (default all three)
//   mllp_host, mllp_port   where the HL7 v2 message is also sent; empty host: not sent
//   identifier_system, laboratory, receiving_application, receiving_facility,
//   fhir_transaction       ExchangeSettings, each defaulting to its default there
struct DeliverySettings {
    QString outbox;
    QList<ExchangeFormat> formats{ExchangeFormat::Fhir, ExchangeFormat::Hl7v2, ExchangeFormat::Vcf};
    QString mllp_host;
    quint16 mllp_port = 0;
    ExchangeSettings exchange;
    // Names in "formats" that are no format, which the formats leave out.
    QStringList unknown_formats;
};

// `settings_file` empty: the user's settings; otherwise an INI file of that
// path, as read_archive_settings takes it. Absent keys read as the defaults.
DeliverySettings read_delivery_settings(const QString &settings_file);

// "fhir,hl7v2,vcf": each name once, in the order given; a name that is no
// format goes into `unknown`.
QList<ExchangeFormat> exchange_formats_from_list(const QString &list, QStringList *unknown);

inline const QString DELIVERY_NOT_PASSED =
    QStringLiteral("Запуск не прошёл контроль качества: его результаты не выгружаются.");

// The documents of `run` in each of `formats`, in that order. A run that did
// not pass quality control gives DELIVERY_NOT_PASSED (ErrorKind::Refused):
// only what the protocols report leaves. (These three are defined in result_exchange.cpp.)
// `format_of`, when given, gets each document's format, in the same order.
Result<QList<ExchangeDocument>> run_exchange_documents(const ExchangeRun &run,
                                                       const QList<ExchangeFormat> &formats,
                                                       QList<ExchangeFormat> *format_of = nullptr);

// What the archive records (RunArchive::record_delivery) of the files of
// `documents` (of formats `format_of`, as run_exchange_documents gives
// them) that a delivery into `folder` wrote (DeliveryOutcome::written): one
// each, in the order written, under the folder's absolute path and the
// SHA-256 of the bytes written.
QList<DeliveryRecord> folder_deliveries(const QString &folder, const QList<ExchangeDocument> &documents,
                                        const QList<ExchangeFormat> &format_of, const QStringList &written);

// %1 the file names, one per line.
inline const QString DELIVERY_NAMES_TAKEN =
    QStringLiteral("В папке уже есть файлы с этими именами; они не заменяются, и ни один файл этого "
                   "запуска не записан:\n%1");
// %1 the folder.
inline const QString DELIVERY_NO_FOLDER = QStringLiteral("Папки «%1» нет; ни один файл не записан.");
// %1 the file, %2 the reason, %3 the files written before it (one per line)
// or DELIVERY_NONE_WRITTEN.
inline const QString DELIVERY_WRITE_FAILED = QStringLiteral("Файл «%1» не записан: %2. Записаны до него: %3");
inline const QString DELIVERY_NONE_WRITTEN = QStringLiteral("ни одного");
// %1 the name given twice.
inline const QString DELIVERY_NAME_TWICE =
    QStringLiteral("Имя «%1» дано двум документам; ни один файл не записан.");

// What a delivery did: the files written, in the order given, and, when it
// stopped, why (the files before it stay written: each is complete, and a
// watcher may already have taken it).
struct DeliveryOutcome {
    QStringList written; // file names, without the folder
    std::optional<Error> failure;

    bool complete() const { return !failure.has_value(); }
};

// Writes `documents` into `folder`, for one run, all or nothing as far as
// can be known beforehand: a missing folder (ErrorKind::Unreachable), a name
// given twice, or any name already in the folder (ErrorKind::Exists, every
// such name listed) writes nothing. Then each file in turn by
// write_new_file; a failure then (a full disk, a folder gone read-only or
// gone, a file that appeared meanwhile under one of the names, which is not
// replaced either) stops there and says which were written.
DeliveryOutcome deliver_documents(const QString &folder, const QList<ExchangeDocument> &documents);

} // namespace viloris
