#pragma once

// Where the main window opens: centred on the screen by the laboratory's
// original formula, which may put the window partly off a small screen;
// moved and shrunk into the screen's free area only where that formula
// would hide part of it.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace viloris {

inline constexpr QSize MAIN_WINDOW_SIZE(1000, 740);
inline constexpr QSize MAIN_WINDOW_MIN_SIZE(950, 700);

// Left offset screen width / 2 - window width / 2, top offset likewise,
// each computed as a fraction and cut toward zero. Negative when the screen
// is smaller than the window: the offsets are used as they are.
QPoint centred_window_offsets(QSize screen, QSize window = MAIN_WINDOW_SIZE);

// The screen the window opens on, in Qt's logical pixels (device pixels
// divided by the display scaling): its whole size, and the part that
// taskbars and panels leave free.
struct ScreenArea {
    QSize size;
    QRect available;

    // A screen without taskbars.
    static ScreenArea whole(QSize size) { return {size, QRect(QPoint(0, 0), size)}; }
};

// The screen as Qt gives it: its geometry and its free area in logical
// pixels, and its display scaling. The free area is taken from the screen's
// own corner, as the formula places the window, and on whole device pixels
// (on_whole_device_pixels below), so that a window fitted into it lies on
// the screen.
ScreenArea screen_area_of(const QRect &geometry, const QRect &available, double device_pixel_ratio);

struct WindowPlacement {
    QPoint position; // of the frame's outer corner, as QWidget::move takes it
    QSize size;      // of the window without its frame, as QWidget::resize takes it
    QSize minimum;

    friend bool operator==(const WindowPlacement &, const WindowPlacement &) = default;
};

// The largest part of the free area `available`, in logical pixels, that a
// window is sure to cover only with pixels of the screen at a display
// scaling of `device_pixel_ratio`. Qt gives a screen's logical size
// rounded to whole pixels: 1366 device pixels at 150 % are 910.67, given as
// 911, and a window 911 logical pixels wide is 1367 device pixels, one off
// the screen. Lengths are shrunk to what every device length that rounds to
// the given one holds (at 200 % too: 1365 device pixels are given as 683);
// the corner stays. Unchanged at 100 %.
QRect on_whole_device_pixels(const QRect &available, double device_pixel_ratio);

// The main window's placement on `screen`, with a frame of `frame` (the
// title bar and borders the window system adds). Where the centred window
// of MAIN_WINDOW_SIZE, frame included, lies inside the free area, the
// placement is exactly that, with the minimum MAIN_WINDOW_MIN_SIZE. Where it
// does not (a taskbar over it, a small screen, a large display scaling),
// each direction that does not fit is narrowed to the free area less the
// frame and centred in it, and the minimum is narrowed to the same room, so
// that no part of the window, its save buttons included, lies under a
// taskbar or off the screen; the window's content then scrolls. A
// direction that fits keeps its formula offset.
WindowPlacement main_window_placement(const ScreenArea &screen, QMargins frame);

// Where a window of its own (the plot, the results view) first opens: at
// `wanted` size, centred in the free area `available`, made smaller where
// that size and `frame` do not fit in it. The rectangle's corner is the
// frame's, its size the window's without the frame.
QRect side_window_geometry(QSize wanted, const QRect &available, QMargins frame);

// Brings a window of its own (the plot, the results view, the archive, a
// past run) to the front; the first time, and until it is moved, placed by
// side_window_geometry inside the free area of the screen of `beside` (on
// whole device pixels), framed as `beside` is, so that no part of it, its
// buttons included, lies under a taskbar.
void raise_window(QWidget *window, const QWidget *beside);

} // namespace viloris
