#pragma once

// The axes of a plot scene: data onto pixels on a linear or logarithmic
// scale, the ticks and their labels, and lines cut to the axes' ranges.

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

namespace viloris {

// One axis: the data range onto a span of pixels. On the logarithmic scale
// a value at or below the range's start sits on the start.
struct PlotAxis {
    double lo = 0.0;
    double hi = 1.0;
    bool log = false;
    double p0 = 0.0; // pixel of lo
    double p1 = 1.0; // pixel of hi

    double scaled(double v) const { return log ? std::log10(std::max(v, lo)) : v; }
    double to_px(double v) const
    {
        return p0 + (scaled(v) - scaled(lo)) / (scaled(hi) - scaled(lo)) * (p1 - p0);
    }
};

struct AxisTick {
    double value = 0.0;
    QString label; // empty for a minor tick: grid only
};

// The tick label of `value` with as many decimals as `step` has (0.25 steps
// read 0.25, 0.5, 0.75) and a typographic minus sign.
QString tick_label(double value, double step);

// Ticks at least `spacing` pixels apart over `pixels`. Linear: the smallest
// step of 1, 2, 2.5 or 5 times a power of ten that keeps them apart.
// Logarithmic: every power of ten labelled and 2 to 9 times it as grid
// (ticks without a label), with 2 and 5 labelled too where a decade is wide
// enough.
QList<AxisTick> axis_ticks(const PlotAxis &axis, double pixels, double spacing);

// The part of the ray from `from` through `to` (and on past it) that lies in
// the box [x0, x1] × [y0, y1]; absent when the ray misses it.
std::optional<QLineF> clip_ray(QPointF from, QPointF to, double x0, double x1, double y0, double y1);

} // namespace viloris
