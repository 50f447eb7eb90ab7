#pragma once

// Where the main window opens: centred on the screen by the laboratory's
// original formula, which may put the window partly off a small screen.

#include <QPoint>
#include <QSize>

namespace viloris {

inline constexpr QSize MAIN_WINDOW_SIZE(1000, 740);
inline constexpr QSize MAIN_WINDOW_MIN_SIZE(950, 700);

// Left offset screen width / 2 - window width / 2, top offset likewise,
// each computed as a fraction and cut toward zero. Negative when the screen
// is smaller than the window: the offsets are used as they are.
QPoint centred_window_offsets(QSize screen, QSize window = MAIN_WINDOW_SIZE);

} // namespace viloris
