#pragma once

// The exchange documents of one export written into a folder, for
// `export` and `report --exchange`: session/result_delivery.h's delivery,
// with the command line's messages and exit statuses.

#include "analysis/run_outcome.h"
#include "export/exchange_document.h"
#include "platform/result.h"

#include <QList>
#include <QString>
#include <QTextStream>

#include <functional>

namespace viloris {

// "fhir,hl7v2,vcf" (one or more, each once) as --format and --exchange take
// it; fails with the usage line's reason.
Result<QList<ExchangeFormat>> exchange_formats_option(const QString &option, const QString &value);

struct DeliveryRecord;

// Called for each file written, with what the archive records of it.
using DeliveredFile = std::function<void(const DeliveryRecord &)>;

// Writes the documents of `outcome` (a run that passed quality control, whose
// notices the caller has dealt with) in `formats` into `folder`, with the
// operator and date as checked, and the laboratory's settings from the
// user's settings ([exchange], session/result_delivery.h). Prints each file
// written, one path a line, on `out`; a refusal or failure on `err` after
// the export's path. Returns EXIT_PASSED, or EXIT_WRITE_FAILED when not
// every file was written (the files written are complete and stay).
// `delivered`, when given, is told of each file written, after it is.
int write_exchange_documents(const RunOutcome &outcome, const QString &export_path,
                             const QList<ExchangeFormat> &formats, const QString &folder,
                             const QString &operator_name, const QString &date, QTextStream &out,
                             QTextStream &err, const DeliveredFile &delivered = {});

} // namespace viloris
