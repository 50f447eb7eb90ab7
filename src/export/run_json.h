#pragma once

// The run as one JSON object: what `viloris-cli analyze --json` prints, the
// run's own machine-readable form that the exchange formats are checked
// against.

#include "analysis/run_outcome.h"
#include "interpretation/interpretation.h"
#include "platform/result.h"
#include "trends/cross_run_findings.h"

#include <QByteArray>

namespace viloris {

// One JSON object with the keys file, export_sha256 (null when the file
// could not be read), last_error, io_error, samples_pane, qc_pane, targets,
// wells, samples, controls, control_table and protocol; with explanations,
// one key more at the end, calls: well id -> why the well got its call.
// Last, only for an export with load notices, notices: an array of {line,
// well, sample (each null when unknown), kind (the notice's code), text
// (Russian)}. With `history` (analyze --archive), after everything else,
// history: the checks across runs, {identity: [...], controls: [...],
// texts: [...]}, or {error: text} when the archive could not be asked.
// With `interpretation` (analyze --interpretation), last of all,
// interpretation: interpretation_json of it. Numbers as machine_decimal
// writes them, run numbers as texts; the object ends with a line feed.
enum class CallDetail { Omitted, Explained };
QByteArray analysis_json(const RunOutcome &outcome, CallDetail detail = CallDetail::Omitted,
                         const Result<CrossRunFindings> *history = nullptr,
                         const RunInterpretation *interpretation = nullptr);

} // namespace viloris
