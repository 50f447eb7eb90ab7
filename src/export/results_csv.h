#pragma once

// The protocol cells in long form, one line per test sample and passing
// target, for programs and spreadsheets: what `viloris-cli analyze
// --results-csv` writes and what the results window saves, the same bytes
// from both.

#include "catalogue/run_state.h"

#include <QByteArray>
#include <QString>

namespace viloris {

// research_set,sample,target,genotype: a header line, then one line per test
// sample and passing target in protocol order (protocol_sections), the
// target by its protocol name and the genotype as the protocol prints it.
// A run that did not pass (LAST_ERROR not SUCCESS) has the header only.
// RFC 4180 quoting, CRLF line ends (export/csv.h), no byte-order mark
// (results_csv_bytes adds it).
QString results_csv(const RunState &state);

// The same for a batch: the header with a first column "file", and one
// export's rows with its path in that column.
QString results_csv_header_with_file();
QString results_csv_rows_with_file(const RunState &state, const QString &file);

// The bytes of a results file: csv_file_bytes (UTF-8 after a byte-order
// mark).
QByteArray results_csv_bytes(const QString &csv);

} // namespace viloris
