#pragma once

// The program's start-up up to the event loop, kept apart from main() so
// that its refusal to start can be tested and the start-up probe of the
// benchmarks runs the very same code.

#include "platform/result.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/window_placement.h"

#include <QSize>

#include <memory>

class QApplication;
class QCoreApplication;
class QTranslator;

namespace viloris {

using FontRegistration = Result<void> (*)();

// Installs Qt's own texts (file dialogs, "Отмена") in Russian into `app`,
// whatever the system's language: every text of the program is Russian. The
// translation is the copy compiled into the program, so nothing is read from
// disk. Returns the installed translator, owned by `app`, or null when the
// translation cannot be loaded and Qt keeps its English texts.
QTranslator *install_russian_qt_texts(QCoreApplication &app);

// Makes the application's style answer the keyboard on every platform: Alt
// alone opens the menu bar with its first command highlighted, on Linux as
// on Windows, and a text pane, table or list that has the keyboard focus
// shows it by its frame. Drawing stays the platform style's own otherwise.
void install_keyboard_style();

// The primary screen, in logical pixels, and the part of it that taskbars
// leave free; without a screen (a broken display set-up) the window is
// placed as if the screen were its own size and free.
ScreenArea primary_screen_area();

// Registers the report fonts, then builds the window on `screen` (title,
// size and place, layout, menu). When the
// fonts cannot be registered, shows an error box titled "ПО Вилорис" with
// the reason and returns null: the program must not start, or every
// protocol it saved would lack its faces. `dialogs` as for MainWindow; null
// means the real Qt boxes.
std::unique_ptr<MainWindow> start_up(const ScreenArea &screen, FontRegistration register_fonts,
                                     Dialogs *dialogs = nullptr);

// The whole start-up of the program, in its order: Qt's Russian texts, the
// report fonts and the window on the primary screen (start_up),
// the window shown. Returns the shown window, or null when the program must
// not start (the error box has then been shown).
std::unique_ptr<MainWindow> start_program(QApplication &app);

} // namespace viloris
