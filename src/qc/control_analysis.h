#pragma once

// Run quality control: the four controls decide, target by target, whether
// the run may be reported.

#include "catalogue/run_state.h"

#include <QList>

namespace viloris {

// What control analysis found: the per-target and summary events in the
// order they are shown, and the verdict, SUCCESS when at least one target
// passed, else QC_SAMPLE_ALL_TARGET_ERROR (which is also the last event).
struct ControlAnalysis {
    QList<StatusEvent> events;
    StatusEvent verdict;
};

// Examines every TARGET_SUCCESS target in column order against the expected
// control results and lowers failing targets to TARGET_FAILED_ON_QC. The
// analysis stores the verdict's code as the run status.
ControlAnalysis analyze_control_template(RunState &state);

} // namespace viloris
