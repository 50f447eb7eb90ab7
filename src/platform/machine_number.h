#pragma once

// Numbers in what programs read: the run JSON, the CSVs, the exchange
// formats, the archive's JSON and the texts its records are hashed over.
// Always the C locale (a point, no group separators, whatever the system's
// locale) and always every digit that tells a double apart, so that a
// reader gets back exactly the value written. What a person reads is
// rounded instead: genotyping/reading_text.h.
//
// Here, below every layer, because the JSON writer (platform/ordered_json.h)
// and the archive's record hash, which the export layer cannot serve, write
// numbers too.

#include <QString>

namespace viloris {

// Decimal digits with a leading '-' for a negative number: "42", "-7".
QString machine_integer(qint64 value);

// The shortest digits that read back to the same double, never with an
// exponent: "2481.6", "0.00001", "1000000", "0" (also for -0). What JSON,
// FHIR decimals, HL7 v2 NM fields and VCF take. Not finite: "inf", "-inf",
// "nan", which no format takes; a writer says what it writes instead (JSON
// writes null).
QString machine_decimal(double value);

// The same shortest digits, with an exponent where that is shorter or the
// value is below 1e-4: "2481.6", "1e-05", "1e+06", "0". The form of the
// trend CSV and of the archive's record hashes, kept as they always were
// (a changed text would change every stored record's hash). Not finite as
// machine_decimal.
QString machine_general(double value);

} // namespace viloris
