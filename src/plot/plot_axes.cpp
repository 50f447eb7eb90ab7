#include "plot/plot_axes.h"

#include <limits>

namespace viloris {

namespace {

// The smallest step of 1, 2, 2.5 or 5 times a power of ten that keeps the
// ticks `spacing` pixels apart.
QList<AxisTick> linear_ticks(double lo, double hi, double pixels, double spacing)
{
    const double raw = (hi - lo) * spacing / std::max(pixels, spacing);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    const double step = (norm <= 1.0   ? 1.0
                         : norm <= 2.0 ? 2.0
                         : norm <= 2.5 ? 2.5
                         : norm <= 5.0 ? 5.0
                                       : 10.0) *
                        magnitude;
    QList<AxisTick> ticks;
    // Counted in whole steps, so that the values do not drift from adding.
    for (double k = std::ceil(lo / step); k * step <= hi; ++k) {
        const double v = k == 0.0 ? 0.0 : k * step; // no "-0"
        ticks.append({v, tick_label(v, step)});
    }
    return ticks;
}

// Every power of ten labelled, the multiples 2 to 9 as grid; where a decade
// is wide enough for three labels, 2 and 5 are labelled as well.
QList<AxisTick> log_ticks(double lo, double hi, double pixels, double spacing)
{
    QList<AxisTick> ticks;
    const int first = int(std::floor(std::log10(lo)));
    const int last = int(std::ceil(std::log10(hi)));
    const bool wide_decades = pixels / (std::log10(hi) - std::log10(lo)) >= 2.5 * spacing;
    for (int d = first; d <= last; ++d) {
        const double decade = std::pow(10.0, d);
        for (int m = 1; m <= 9; ++m) {
            const double v = m * decade;
            if (v < lo * (1 - 1e-9) || v > hi * (1 + 1e-9))
                continue;
            const bool labelled = m == 1 || (wide_decades && (m == 2 || m == 5));
            ticks.append({v, labelled ? tick_label(v, std::min(decade, 1.0)) : QString()});
        }
    }
    return ticks;
}

} // namespace

QString tick_label(double value, double step)
{
    int decimals = 0;
    for (double scaled = step; decimals < 6 && std::abs(scaled - std::round(scaled)) > 1e-9 * scaled;
         scaled *= 10)
        ++decimals;
    QString text = QString::number(value, 'f', decimals);
    // A typographic minus: the hyphen is too short to read as a sign.
    if (text.startsWith(u'-'))
        text.replace(0, 1, QChar(0x2212));
    return text;
}

QList<AxisTick> axis_ticks(const PlotAxis &axis, double pixels, double spacing)
{
    if (axis.log)
        return log_ticks(axis.lo, axis.hi, pixels, spacing);
    return linear_ticks(axis.lo, axis.hi, pixels, spacing);
}

std::optional<QLineF> clip_ray(QPointF from, QPointF to, double x0, double x1, double y0, double y1)
{
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    double t0 = 0.0;
    double t1 = std::numeric_limits<double>::infinity();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {from.x() - x0, x1 - from.x(), from.y() - y0, y1 - from.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1 || !std::isfinite(t1))
        return std::nullopt;
    return QLineF(from.x() + t0 * dx, from.y() + t0 * dy, from.x() + t1 * dx, from.y() + t1 * dy);
}

} // namespace viloris
