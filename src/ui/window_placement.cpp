#include "ui/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace viloris {

namespace {

int offset(int screen, int window)
{
    // Halves are formed before the subtraction, so an odd screen size
    // leaves a fraction of one half; cutting toward zero (not flooring)
    // matters once the offset is negative.
    return static_cast<int>(std::trunc(screen / 2.0 - window / 2.0));
}

// One direction of the placement: where the window starts, how long it is
// and how short it may be made.
struct Span {
    int start;
    int length;
    int minimum;
};

// `free_start` and `free_length` are the free area in this direction,
// `frame` the frame's total thickness across it.
Span fit_span(int formula_start, int length, int minimum, int free_start, int free_length, int frame)
{
    const int outer = length + frame;
    if (formula_start >= free_start && formula_start + outer <= free_start + free_length)
        return {formula_start, length, minimum};
    // At least one pixel of content, however small the free area.
    const int room = std::max(1, free_length - frame);
    const int fitted = std::min(length, room);
    return {free_start + (free_length - (fitted + frame)) / 2, fitted, std::min(minimum, fitted)};
}

// The longest logical length that fits on the fewest device pixels a
// logical length of `logical` can stand for at `ratio`. Qt rounds a
// device length d to the logical qRound(d / ratio), halves away from zero,
// and a logical length w back to qRound(w * ratio).
int fitting_logical_length(int logical, double ratio)
{
    if (logical <= 0)
        return logical;
    const int fewest_device = static_cast<int>(std::ceil((logical - 0.5) * ratio));
    // The largest w with w * ratio < fewest_device + 0.5, so that it rounds
    // to no more than fewest_device.
    int w = static_cast<int>(std::ceil((fewest_device + 0.5) / ratio)) - 1;
    while (w > 0 && std::lround(w * ratio) > fewest_device)
        --w;
    return std::min(w, logical);
}

} // namespace

QRect on_whole_device_pixels(const QRect &available, double device_pixel_ratio)
{
    if (!(device_pixel_ratio > 0.0))
        return available;
    return {available.topLeft(), QSize(fitting_logical_length(available.width(), device_pixel_ratio),
                                       fitting_logical_length(available.height(), device_pixel_ratio))};
}

ScreenArea screen_area_of(const QRect &geometry, const QRect &available, double device_pixel_ratio)
{
    return {geometry.size(),
            on_whole_device_pixels(available.translated(-geometry.topLeft()), device_pixel_ratio)};
}

QPoint centred_window_offsets(QSize screen, QSize window)
{
    return {offset(screen.width(), window.width()), offset(screen.height(), window.height())};
}

WindowPlacement main_window_placement(const ScreenArea &screen, QMargins frame)
{
    const QPoint formula = centred_window_offsets(screen.size);
    const QRect &free = screen.available;
    const Span x = fit_span(formula.x(), MAIN_WINDOW_SIZE.width(), MAIN_WINDOW_MIN_SIZE.width(), free.x(),
                            free.width(), frame.left() + frame.right());
    const Span y = fit_span(formula.y(), MAIN_WINDOW_SIZE.height(), MAIN_WINDOW_MIN_SIZE.height(), free.y(),
                            free.height(), frame.top() + frame.bottom());
    return {{x.start, y.start}, {x.length, y.length}, {x.minimum, y.minimum}};
}

QRect side_window_geometry(QSize wanted, const QRect &available, QMargins frame)
{
    const QSize frame_size = QSize(0, 0).grownBy(frame);
    const QSize size = wanted.boundedTo((available.size() - frame_size).expandedTo(QSize(1, 1)));
    const QSize outer = size + frame_size;
    const QPoint corner = available.topLeft() + QPoint((available.width() - outer.width()) / 2,
                                                       (available.height() - outer.height()) / 2);
    // The corner of the frame, as QWidget::move takes it, and the size
    // without the frame, as QWidget::resize takes it.
    return {corner, size};
}

void raise_window(QWidget *window, const QWidget *beside)
{
    if (!window->testAttribute(Qt::WA_Moved) && beside->screen()) {
        const QMargins frame = beside->windowHandle() ? beside->windowHandle()->frameMargins() : QMargins();
        const QRect geometry =
            side_window_geometry(window->size(),
                                 on_whole_device_pixels(beside->screen()->availableGeometry(),
                                                        beside->screen()->devicePixelRatio()),
                                 frame);
        window->resize(geometry.size());
        window->move(geometry.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace viloris
