#pragma once

// The program's start-up up to the event loop, kept apart from main() so
// that its refusal to start can be tested.

#include "catalogue/run_state.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QSize>

#include <memory>

namespace viloris {

using FontRegistration = bool (*)(QString *error);

// Registers the report fonts, then builds the window for `state` on a
// screen of `screen` pixels (title, size and place, layout, menu). When the
// fonts cannot be registered, shows an error box titled "ПО Вилорис" with
// the reason and returns null: the program must not start, or every
// protocol it saved would lack its faces. `dialogs` as for MainWindow; null
// means the real Qt boxes.
std::unique_ptr<MainWindow> start_up(RunState &state, QSize screen, FontRegistration register_fonts,
                                     Dialogs *dialogs = nullptr);

} // namespace viloris
