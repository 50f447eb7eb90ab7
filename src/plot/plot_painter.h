#pragma once

// Drawing a plot scene: with a QPainter (the window, PNG, PDF) and as SVG
// text. Both draw the same primitives in the same order.

#include "plot/plot_scene.h"

#include <QByteArray>

class QPainter;

namespace viloris {

// Paints the scene in its own pixel coordinates; the caller sets up any
// scaling. The painter's state is restored afterwards.
void paint_plot_scene(QPainter &painter, const PlotScene &scene);

// The scene as a standalone SVG document in UTF-8: width, height and
// viewBox in the scene's pixels, the title as the document's <title> and the
// caption as its <desc> (when there is one), each point's marker with its
// own <title> for viewers that show it on hover.
QByteArray plot_scene_svg(const PlotScene &scene);

} // namespace viloris
