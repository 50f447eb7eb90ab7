#include "ui/start_up.h"

#include "ui/window_texts.h"

namespace viloris {

std::unique_ptr<MainWindow> start_up(RunState &state, QSize screen, FontRegistration register_fonts,
                                     Dialogs *dialogs)
{
    QString reason;
    if (!register_fonts(&reason)) {
        WidgetDialogs boxes(nullptr);
        (dialogs ? *dialogs : boxes).error(WINDOW_TITLE, FONTS_NOT_REGISTERED.arg(reason));
        return nullptr;
    }
    return std::make_unique<MainWindow>(state, screen, dialogs);
}

} // namespace viloris
