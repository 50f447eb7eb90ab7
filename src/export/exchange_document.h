#pragma once

// The run's results in the forms other systems take: one export layer that
// the window and the command line both link. Each format turns one analysed
// run (its outcome and its interpretation) into named documents in memory;
// where they go (a folder, an outbox, an MLLP connection) is the session's
// business, not the format's. A new output format goes here.

#include "analysis/run_outcome.h"
#include "catalogue/unicode_text.h"
#include "interpretation/interpretation.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

// One file of an export, as it will be written.
struct ExchangeDocument {
    // A file name without a folder, safe on Windows and Linux (no path
    // separators, reserved names or characters), unique within one export.
    QString file_name;
    QByteArray bytes;
    // The test sample the document is about, or absent for a run-wide one.
    std::optional<QString> sample;

    friend bool operator==(const ExchangeDocument &, const ExchangeDocument &) = default;
};

// What the laboratory configures for the receiving systems. Exports carry
// nothing about a patient but the sample name, so the sample name is the
// identifier, under the laboratory's own identifier system.
struct ExchangeSettings {
    // FHIR Identifier.system (a URI) and HL7 v2 assigning authority of a
    // sample name: "urn:oid:..." or "https://lab.example/sample-id".
    QString identifier_system = u"urn:viloris:sample"_s;
    QString laboratory = u"Viloris"_s;        // HL7 MSH-4, FHIR performer display
    QString receiving_application = u"LIS"_s; // HL7 MSH-5
    QString receiving_facility;               // HL7 MSH-6
    bool fhir_transaction = false;            // Bundle.type transaction (for posting) instead of collection
};

// Everything a format reads. `drawable` says which characters the
// protocols' fonts draw, so that names print as the protocols print them
// (visible_text); the command line and the window pass the report fonts'.
struct ExchangeRun {
    const RunOutcome &outcome;
    const RunInterpretation &interpretation;
    QString operator_name;
    QString study_date; // YYYY-MM-DD as the save rules accept it
    QDateTime made_at;  // UTC, to the second: when the export was made
    DrawablePredicate drawable = nullptr;
    ExchangeSettings settings;
};

enum class ExchangeFormat { Fhir, Hl7v2, Vcf };

// "fhir", "hl7v2", "vcf" and back.
QString exchange_format_name(ExchangeFormat format);
std::optional<ExchangeFormat> exchange_format_from_name(const QString &name);

// The documents of one format. Only what the protocols report leaves: a run
// that did not pass quality control gives none; a target that did not pass
// is reported as not determined, never with its call.
// - Fhir: per test sample a Bundle (HL7 FHIR R4, Genomics Reporting 3.0.0).
// - Hl7v2: one ORU^R01 message (HL7 v2.5.1) for the run.
// - Vcf: per test sample a VCF 4.2 file and, beside it, the outside-call TSV.
QList<ExchangeDocument> exchange_documents(ExchangeFormat format, const ExchangeRun &run);

// The formats, each in its own file of this layer.
QList<ExchangeDocument> fhir_documents(const ExchangeRun &run);
QList<ExchangeDocument> hl7v2_documents(const ExchangeRun &run);
QList<ExchangeDocument> vcf_documents(const ExchangeRun &run);

} // namespace viloris
