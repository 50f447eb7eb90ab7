#pragma once

#include "catalogue/run_state.h"
#include "status/status_panes.h"

namespace viloris {

// Appends the fixed texts of the event to the panes: samples pane first,
// then QC pane, placeholders filled with the event's fields unchanged. Both
// panes are writable only during the call. A code without an entry is a bug.
void output_error_message(const StatusEvent &event, StatusPanes &panes);

// The reset's emptying of both panes: samples pane, then QC pane, each made
// writable, emptied and made read-only again.
void clear_status_panes(StatusPanes &panes);

} // namespace viloris
