#pragma once

#include "analysis/run_outcome.h"

#include <QString>

namespace viloris {

// The form for a person: the samples pane, the control table as aligned
// text, then the QC pane. The machine-readable form is the export layer's
// (export/run_json.h).
QString analysis_text(const RunOutcome &outcome);

} // namespace viloris
