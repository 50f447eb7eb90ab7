#pragma once

// The Levey–Jennings chart of one control laid out as a plot scene: the
// same primitives, style, painter and image files as the allelic-
// discrimination plot, so a chart looks and saves like the plot beside it.

#include "platform/file_io.h"
#include "plot/plot_image.h"
#include "plot/plot_scene.h"
#include "trends/trend_chart.h"

#include <QSize>
#include <QString>

namespace viloris {

// Lays out `chart` for a canvas of `size` pixels. Each point of the chart is
// one marker (SceneMarker::point is its index into chart.points), evenly
// spaced from left to right in the chart's order, on a linear value axis
// that holds every value and, with a usable baseline, mean ± 3.5 SD. Under
// the axis, the local dates of the runs where a new day starts and there is
// room for one. With a usable baseline the mean is drawn solid and ±1, ±2
// and ±3 SD dashed, each labelled right of the plot; without one there are
// no limits and a text in the plot area says why. A point taking part in a
// rejection rule is red and larger, labelled with the rejection rules'
// names where the label has room (of a stretch of neighbours with the same
// rules, only the last, which completes them); a point of a warning only is
// amber; a run in which the target failed its control checks is hollow. A
// chart without points still has its title, caption and axes, and says
// there are no values. Needs a QGuiApplication (text is measured).
PlotScene build_trend_scene(const TrendChartModel &chart, QSize size, const SceneStyle &style);

// Lays out `chart` at `size` in the protocols' font, renders it in `format`
// and writes it to `path` as save_plot_image writes a plot: whole or not at
// all, the same sizes refused (PLOT_SIZE_REFUSED) and the same failures.
Result<void> save_trend_image(const TrendChartModel &chart, const QString &path, ImageFormat format,
                              QSize size = DEFAULT_IMAGE_SIZE);

} // namespace viloris
