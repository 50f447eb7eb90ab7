#pragma once

// What the allelic-discrimination plot and the control charts share of
// their look: the ink, the grid, the background and the spacing of ticks
// and labels, so that both kinds of picture read as one program's.

#include <QColor>

namespace viloris::scene_palette {

inline constexpr double TICK_LENGTH = 5.0;
inline constexpr double LABEL_PAD = 2.0;
// Below this the plot area is not shrunk further; the canvas is cramped.
inline constexpr double MIN_PLOT_SIDE = 40.0;

inline const QColor INK(0x33, 0x33, 0x33);
inline const QColor MUTED(0x66, 0x66, 0x66);
inline const QColor GRID(0xe3, 0xe3, 0xe3);
inline const QColor BACKGROUND(Qt::white);
inline const QColor NONE(Qt::transparent);

} // namespace viloris::scene_palette
