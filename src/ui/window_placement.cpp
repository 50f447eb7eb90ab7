#include "ui/window_placement.h"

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

} // namespace

QPoint centred_window_offsets(QSize screen, QSize window)
{
    return {offset(screen.width(), window.width()), offset(screen.height(), window.height())};
}

} // namespace viloris
