#pragma once

// The two PDF protocols. Both read the run state and the catalogue only, build
// the whole document in memory and write the file in one step.

#include "catalogue/run_state.h"
#include "pdf/pdf_document_info.h"
#include "pdf/pdf_metadata.h"
#include "platform/file_io.h"
#include "report/report_document.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace viloris {

// Samples per table of the all-samples protocol; a further sample starts a
// new table on a new page.
inline constexpr int MAX_SAMPLES_PER_TABLE = 28;

// All test samples of each research set, in tables of at most 28 samples.
// Written to `path`, with `operator_name` and `study_date` in every table's
// header rows. A failed write leaves no partial file and keeps an existing
// file of that name. `anchor`: the archive's record of the run, when it is
// recorded, carried in the XMP metadata (pdf/pdf_metadata.h) and on no page.
Result<void> write_result_to_pdf(const RunState &state, const QString &path, const QString &operator_name,
                                 const QString &study_date,
                                 const std::optional<ArchiveAnchor> &anchor = std::nullopt);

// One page per research set and test sample.
Result<void> write_result_by_sample_to_pdf(const RunState &state, const QString &path,
                                           const QString &operator_name, const QString &study_date,
                                           const std::optional<ArchiveAnchor> &anchor = std::nullopt);

// The type of both writers.
using ProtocolWriter = Result<void> (*)(const RunState &state, const QString &path,
                                        const QString &operator_name, const QString &study_date,
                                        const std::optional<ArchiveAnchor> &anchor);

// What both protocols add to their document information, without changing a
// printed character: Subject, the operator and the study date; Keywords, the
// export's file name and the SHA-256 of its bytes (when the run was loaded
// from an export), so that a filed protocol can be traced to its export.
PdfInfoEntries protocol_information(const RunState &state, const QString &operator_name,
                                    const QString &study_date);

// What the operator should know before signing a protocol off: one text for
// each name (the operator's, then the test samples' in protocol order, each
// once) that the protocols print with codes in place of characters that do
// not show or that the report fonts cannot draw. Empty when every name prints
// as written.
QStringList names_printed_with_codes(const RunState &state, const QString &operator_name);

// The element lists the two writers lay out. Each section starts on a new
// page; a page break stands only between pages, never first or last. A run
// without test samples gives the per-sample protocol an empty list.
ElementList build_result_document(const RunState &state, const QString &operator_name,
                                  const QString &study_date);
ElementList build_result_by_sample_document(const RunState &state, const QString &operator_name,
                                            const QString &study_date);

// Column widths in points for `num_targets` (1 to 4) target columns: 42 mm
// for the sample names, then (180 mm - 42 mm) / n rounded down to whole
// points for each target.
QList<double> protocol_column_widths(int num_targets);

} // namespace viloris
