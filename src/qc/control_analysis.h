#pragma once

// Run quality control: the four controls decide, target by target, whether
// the run may be reported.

#include "catalogue/run_state.h"
#include "status/status_panes.h"

namespace viloris {

// Examines every TARGET_SUCCESS target in column order against the expected
// control results, lowers failing targets to TARGET_FAILED_ON_QC, writes the
// per-target and summary events to the panes and returns SUCCESS when at
// least one target passed, else QC_SAMPLE_ALL_TARGET_ERROR; the load
// pipeline stores that code as the run status.
StatusEvent analyze_control_template(RunState &state, StatusPanes &panes);

} // namespace viloris
