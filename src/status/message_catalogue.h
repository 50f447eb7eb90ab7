#pragma once

#include "catalogue/run_state.h"
#include "status/status_panes.h"

#include <QList>

namespace viloris {

// Appends the fixed texts of the event to the panes: samples pane first,
// then QC pane, placeholders filled with the event's fields unchanged. A
// code without an entry is a bug.
void output_error_message(const StatusEvent &event, PaneTexts &panes);

// The pane texts of a load's events, in their order, from empty panes.
PaneTexts pane_texts(const QList<StatusEvent> &events);

} // namespace viloris
