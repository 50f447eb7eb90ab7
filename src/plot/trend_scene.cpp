#include "plot/trend_scene.h"
#include "plot/scene_palette.h"

#include "catalogue/assay_catalogue.h"
#include "plot/label_placement.h"
#include "plot/plot_axes.h"
#include "plot/trend_texts.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace viloris {

namespace {

using namespace scene_palette;

// The value axis reaches this many standard deviations either side of the
// mean, so that a value just past 3 SD is still inside with room around it.
constexpr double SD_REACH = 3.5;
// Room past the outermost value, as a share of the range, so that no marker
// sits on the frame.
constexpr double VALUE_HEADROOM = 0.04;
// The gap between a limit's label and the plot's right edge.
constexpr double LIMIT_LABEL_GAP = 6.0;
// The smallest marker that still reads as a point in a long series.
constexpr double SMALLEST_RADIUS = 2.0;
constexpr double REJECTION_GROWTH = 1.4;
constexpr double SMALLEST_REJECTION_RADIUS = 3.2;

const QColor SERIES(0xa6, 0xa6, 0xa6);
// The points: a neutral blue in control, amber for a warning, red for a
// rejection, so that the colours read in the order of their urgency; the
// rejection's marker is larger too, for grey print and colour-blind eyes.
const QColor IN_CONTROL(0x00, 0x72, 0xB2);
const QColor WARNING_POINT(0xE6, 0x9F, 0x00);
const QColor REJECTION_POINT(0xC6, 0x20, 0x20);
// The limits: the mean darkest, ±1 SD light grey, ±2 SD amber, ±3 SD red.
const QColor MEAN_LINE(0x33, 0x33, 0x33);
const QColor SD1_LINE(0xaa, 0xaa, 0xaa);
const QColor SD2_LINE(0xE6, 0x9F, 0x00);
const QColor SD3_LINE(0xC6, 0x20, 0x20);
// The reason the rules are not applied: vermillion and bold, as the plot's
// caption warns of a failed target.
const QColor WARNING_TEXT(0xD5, 0x5E, 0x00);

QString number_text(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(u'-')) {
        // "-0.00" says nothing a person can use; a real minus is typographic.
        if (text.toDouble() == 0.0)
            text.remove(0, 1);
        else
            text.replace(0, 1, QChar(0x2212));
    }
    return text;
}

// The metric's usual precision, and more where the baseline's spread would
// otherwise round to fewer than two significant digits.
int value_decimals(ControlMetric metric, const Baseline &baseline)
{
    int decimals = 0;
    switch (metric) {
    case ControlMetric::FamRfu:
    case ControlMetric::HexRfu:
        decimals = 0;
        break;
    case ControlMetric::FamCq:
    case ControlMetric::HexCq:
        decimals = 2;
        break;
    case ControlMetric::Ratio:
        decimals = 3;
        break;
    }
    if (baseline.sd > 0.0 && std::isfinite(baseline.sd)) {
        while (decimals < 6 && baseline.sd * std::pow(10.0, decimals) < 10.0)
            ++decimals;
    }
    return decimals;
}

// The local time of an ISO-8601 stamp; one without an offset is UTC, as the
// archive records it. Invalid when the text is no time.
QDateTime local_time(const QString &iso)
{
    QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    if (!t.isValid())
        return t;
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeZone(QTimeZone::utc());
    return t.toLocalTime();
}

QString rule_names(const QList<WestgardRule> &rules, bool rejections_only)
{
    QStringList names;
    for (const WestgardRule rule : rules) {
        const WestgardRuleInfo &info = rule_info(rule);
        if (!rejections_only || info.rejects)
            names.append(info.name);
    }
    return names.join(u", "_s);
}

enum class PointKind { InControl, Warning, Rejection };

PointKind kind_of(const TrendPoint &p)
{
    if (p.rejects())
        return PointKind::Rejection;
    return p.rules.isEmpty() ? PointKind::InControl : PointKind::Warning;
}

QColor color_of(PointKind kind)
{
    switch (kind) {
    case PointKind::InControl:
        return IN_CONTROL;
    case PointKind::Warning:
        return WARNING_POINT;
    case PointKind::Rejection:
        return REJECTION_POINT;
    }
    Q_UNREACHABLE();
}

struct LegendRow {
    QColor color;
    bool hollow = false;
    bool large = false;
    QString text;
    double width = 0.0; // marker, gap and text
};

// One limit line: k standard deviations from the mean.
struct Limit {
    int k = 0;
    QColor color;
    double width = 1.0;
};

// The mean first and the outer limits before the inner: when the labels do
// not all fit beside each other, the inner ones give way.
const std::array<Limit, 7> &limits_by_priority()
{
    static const std::array<Limit, 7> limits = {{
        {0, MEAN_LINE, 1.4},
        {3, SD3_LINE, 1.4},
        {-3, SD3_LINE, 1.4},
        {2, SD2_LINE, 1.2},
        {-2, SD2_LINE, 1.2},
        {1, SD1_LINE, 1.0},
        {-1, SD1_LINE, 1.0},
    }};
    return limits;
}

QString limit_label(int k)
{
    if (k == 0)
        return TREND_LINE_MEAN;
    return (k > 0 ? TREND_LINE_ABOVE : TREND_LINE_BELOW).arg(std::abs(k));
}

QRectF marker_bounds(const SceneMarker &m)
{
    return {m.center.x() - m.radius, m.center.y() - m.radius, 2 * m.radius, 2 * m.radius};
}

class TrendSceneBuilder {
public:
    TrendSceneBuilder(const TrendChartModel &chart, QSize size, const SceneStyle &style)
        : chart_(chart)
        , style_(style)
        , small_px_(std::max(8, int(std::lround(style.font_px * 0.9))))
        , title_px_(int(std::lround(style.font_px * 1.3)))
        , text_(scene_font(style, style.font_px, false))
        , small_(scene_font(style, small_px_, false))
        , small_bold_(scene_font(style, small_px_, true))
        , title_(scene_font(style, title_px_, true))
        , text_fm_(text_)
        , small_fm_(small_)
        , small_bold_fm_(small_bold_)
        , title_fm_(title_)
        , pad_(std::round(style.font_px * 0.8))
        , usable_(chart.baseline.usable())
        , decimals_(value_decimals(chart.metric, chart.baseline))
    {
        scene_.size = size;
        scene_.scale = AxisScale::Linear;
        scene_.style = style;
        scene_.title = targets_names_for_qc_table().value(chart.target, chart.target) +
                       TREND_TITLE_SEPARATOR + chart.control + TREND_TITLE_SEPARATOR +
                       metric_title(chart.metric);
        times_.reserve(chart.points.size());
        for (const TrendPoint &p : chart.points)
            times_.append(local_time(p.recorded_at));
    }

    PlotScene build()
    {
        make_caption();
        make_legend();
        make_messages();
        layout();
        place_messages();
        make_markers();
        const QList<SceneText> limit_labels = place_limit_labels();
        const QList<SceneText> rule_labels = place_rule_labels();

        add(SceneRect{QRectF(QPointF(0, 0), QSizeF(scene_.size)), BACKGROUND, NONE, 0.0});
        add_grid();
        add_limits();
        for (const SceneText &label : limit_labels)
            add(label);
        add(SceneRect{scene_.plot_area, NONE, INK, 1.0});
        add_axis_texts();
        add_series_line();
        // The points that matter most on top, where a long series crowds.
        for (const PointKind kind : {PointKind::InControl, PointKind::Warning, PointKind::Rejection}) {
            for (qsizetype i = 0; i < markers_.size(); ++i) {
                if (markers_[i].point >= 0 && kinds_[i] == kind)
                    add(markers_[i]);
            }
        }
        for (const SceneText &label : rule_labels)
            add(label);
        for (const SceneText &message : messages_)
            add(message);
        add_legend();
        return std::move(scene_);
    }

private:
    void add(ScenePrimitive item) { scene_.items.append(std::move(item)); }

    SceneText text_at(const QString &text, QPointF origin, const QFontMetricsF &fm, int px, bool bold) const
    {
        SceneText t;
        t.text = text;
        t.origin = origin;
        t.size_px = px;
        t.bold = bold;
        t.color = INK;
        t.box = QRectF(origin.x(), origin.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
        return t;
    }

    // A label with a backdrop whose padded box is `box`.
    SceneText text_in(const QString &text, const QRectF &box, const QFontMetricsF &fm, int px,
                      bool bold) const
    {
        SceneText t =
            text_at(text, {box.left() + LABEL_PAD, box.top() + LABEL_PAD + fm.ascent()}, fm, px, bold);
        t.backdrop = true;
        return t;
    }

    QSizeF label_size(const QString &text, const QFontMetricsF &fm) const
    {
        return {fm.horizontalAdvance(text) + 2 * LABEL_PAD, fm.height() + 2 * LABEL_PAD};
    }

    QString baseline_text() const
    {
        const Baseline &b = chart_.baseline;
        QString text;
        switch (b.source) {
        case BaselineSource::FirstRuns:
            text = TREND_CAPTION_FIRST_RUNS.arg(b.values);
            break;
        case BaselineSource::DateRange:
            text = b.from && b.to
                       ? TREND_CAPTION_DAYS
                             .arg(b.from->toString(u"dd.MM.yyyy"_s), b.to->toString(u"dd.MM.yyyy"_s))
                             .arg(b.values)
                       : TREND_CAPTION_DATE_RANGE.arg(b.values);
            break;
        case BaselineSource::Entered:
            text = TREND_CAPTION_ENTERED;
            break;
        }
        // A baseline of no runs has no centre to speak of.
        if (b.source == BaselineSource::Entered || b.values > 0) {
            text += TREND_CAPTION_PART_SEPARATOR +
                    TREND_CAPTION_MEAN_SD.arg(number_text(b.mean, decimals_), number_text(b.sd, decimals_));
        }
        return text;
    }

    // Lines of whole parts, as many to a line as fit; a part wider than a
    // line alone is shortened in its middle.
    void make_caption()
    {
        const QStringList parts = {baseline_text(), TREND_CAPTION_SHOWN.arg(chart_.points.size())};
        scene_.description = parts.join(TREND_CAPTION_SEPARATOR);
        const double width = scene_.size.width() - 2 * pad_;
        const double separator = small_fm_.horizontalAdvance(TREND_CAPTION_SEPARATOR);
        QString line;
        double line_width = 0.0;
        for (const QString &part : parts) {
            const QString piece = small_fm_.elidedText(part, Qt::ElideMiddle, width);
            const double piece_width = small_fm_.horizontalAdvance(piece);
            if (!line.isEmpty() && line_width + separator + piece_width > width) {
                caption_lines_.append(line);
                line.clear();
            }
            line_width = line.isEmpty() ? piece_width : line_width + separator + piece_width;
            line = line.isEmpty() ? piece : line + TREND_CAPTION_SEPARATOR + piece;
        }
        if (!line.isEmpty())
            caption_lines_.append(line);
    }

    double marker_radius() const { return std::max(3.5, style_.font_px * 0.38); }

    void make_legend()
    {
        const auto any = [&](auto &&pred) {
            return std::any_of(chart_.points.begin(), chart_.points.end(), pred);
        };
        if (chart_.points.isEmpty())
            return;
        legend_.append({IN_CONTROL, false, false, TREND_LEGEND_IN_CONTROL});
        if (any([](const TrendPoint &p) { return kind_of(p) == PointKind::Warning; }))
            legend_.append({WARNING_POINT, false, false, TREND_LEGEND_WARNING});
        if (any([](const TrendPoint &p) { return kind_of(p) == PointKind::Rejection; }))
            legend_.append({REJECTION_POINT, false, true, TREND_LEGEND_REJECTION});
        if (any([](const TrendPoint &p) { return !p.accepted; }))
            legend_.append({IN_CONTROL, true, false, TREND_LEGEND_NOT_ACCEPTED});
        for (LegendRow &row : legend_)
            row.width = 3 * marker_radius() + text_fm_.horizontalAdvance(row.text);
        break_legend();
    }

    double legend_row_height() const { return std::max(text_fm_.height(), 2.6 * marker_radius()); }

    double legend_gap() const { return 2 * pad_; }

    // As many entries to a row as fit across the canvas.
    void break_legend()
    {
        const double width = scene_.size.width() - 2 * pad_;
        double row_width = 0.0;
        for (qsizetype i = 0; i < legend_.size(); ++i) {
            if (legend_rows_.isEmpty() || row_width + legend_gap() + legend_[i].width > width) {
                legend_rows_.append(QList<qsizetype>{});
                row_width = legend_[i].width;
            } else {
                row_width += legend_gap() + legend_[i].width;
            }
            legend_rows_.last().append(i);
        }
    }

    double legend_height() const { return double(legend_rows_.size()) * legend_row_height(); }

    QString unusable_reason() const
    {
        const Baseline &b = chart_.baseline;
        if (b.source != BaselineSource::Entered && b.values < BASELINE_RUNS)
            return TREND_BASELINE_TOO_FEW.arg(QString::number(b.values), QString::number(BASELINE_RUNS));
        return TREND_BASELINE_NO_SPREAD;
    }

    // Words onto lines no wider than `width`; a word wider alone stays whole.
    QStringList wrapped(const QString &text, const QFontMetricsF &fm, double width) const
    {
        QStringList lines;
        QString line;
        for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
                lines.append(line);
                line = word;
            } else {
                line = longer;
            }
        }
        if (!line.isEmpty())
            lines.append(line);
        return lines;
    }

    // The texts in the plot area are placed once the area is known; here
    // only what they say.
    void make_messages()
    {
        if (!usable_)
            reason_ = unusable_reason();
    }

    // Vertical margins first: they fix the plot's height, which fixes the
    // value ticks, whose labels' width fixes the left margin.
    void layout()
    {
        const double w = scene_.size.width();
        const double h = scene_.size.height();
        const double top =
            pad_ + title_fm_.height() + caption_lines_.size() * small_fm_.height() + pad_ * 0.6;
        double below = TICK_LENGTH + 3 + small_fm_.height() + pad_;
        if (!legend_.isEmpty())
            below += pad_ * 0.5 + legend_height();
        const double plot_h = std::max(MIN_PLOT_SIDE, h - below - top);
        y_.p0 = top + plot_h;
        y_.p1 = top;

        // The widest label right of the plot, when there are limits.
        double right_margin = pad_;
        if (usable_) {
            double widest = 0.0;
            for (const Limit &limit : limits_by_priority())
                widest = std::max(widest, label_size(limit_label(limit.k), small_fm_).width());
            right_margin = LIMIT_LABEL_GAP + widest + pad_;
        }

        // The plot's width is only estimated here: the reason's lines need it
        // to reserve room at the top, and the left margin follows from the
        // ticks of the range so reserved. The tick labels' width barely
        // depends on it.
        const double estimated_left =
            pad_ + text_fm_.height() + pad_ * 0.5 + 6 * small_fm_.averageCharWidth();
        const double estimated_w = std::max(MIN_PLOT_SIDE, w - right_margin - estimated_left);
        if (!reason_.isEmpty())
            reason_lines_ = wrapped(reason_, small_bold_fm_, estimated_w - 4 * pad_);
        set_value_range(plot_h);
        y_ticks_ = axis_ticks(y_, plot_h, style_.font_px * 3.5);

        double widest_tick = 0.0;
        for (const AxisTick &t : y_ticks_)
            widest_tick = std::max(widest_tick, small_fm_.horizontalAdvance(t.label));
        const double left = pad_ + text_fm_.height() + pad_ * 0.5 + widest_tick + 3 + TICK_LENGTH;
        const double plot_w = std::max(MIN_PLOT_SIDE, w - right_margin - left);
        const qsizetype n = std::max<qsizetype>(1, chart_.points.size());
        x_.lo = -0.5;
        x_.hi = double(n) - 0.5;
        x_.p0 = left;
        x_.p1 = left + plot_w;
        scene_.plot_area = QRectF(left, top, plot_w, plot_h);
    }

    // The values and, with a usable baseline, mean ± SD_REACH SD; a little
    // room beyond, and at the top the room the reason needs.
    void set_value_range(double plot_h)
    {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const TrendPoint &p : chart_.points) {
            if (std::isfinite(p.value)) {
                lo = std::min(lo, p.value);
                hi = std::max(hi, p.value);
            }
        }
        const Baseline &b = chart_.baseline;
        if (usable_) {
            lo = std::min(lo, b.mean - SD_REACH * b.sd);
            hi = std::max(hi, b.mean + SD_REACH * b.sd);
        }
        if (!std::isfinite(lo)) {
            lo = 0.0;
            hi = 1.0;
        } else if (hi - lo <= 0.0) {
            // One value, or all alike: a range around it.
            const double half = lo != 0.0 ? std::abs(lo) * 0.05 : 1.0;
            lo -= half;
            hi += half;
        }
        const double room = (hi - lo) * VALUE_HEADROOM;
        lo -= room;
        hi += room;
        if (!reason_lines_.isEmpty() && !chart_.points.isEmpty()) {
            const double band = reason_band_height();
            if (plot_h > 2 * band)
                hi += (hi - lo) * band / (plot_h - band);
        }
        y_.lo = lo;
        y_.hi = hi;
    }

    double reason_band_height() const
    {
        return reason_lines_.size() * small_bold_fm_.height() + 2 * LABEL_PAD + pad_;
    }

    void make_markers()
    {
        const qsizetype n = chart_.points.size();
        const double step = n > 0 ? scene_.plot_area.width() / double(n) : 0.0;
        const double radius = std::clamp(step * 0.45, SMALLEST_RADIUS, marker_radius());
        const double large = std::max(radius * REJECTION_GROWTH, SMALLEST_REJECTION_RADIUS);
        markers_.reserve(n);
        kinds_.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const TrendPoint &p = chart_.points[i];
            const PointKind kind = kind_of(p);
            SceneMarker m;
            m.point = std::isfinite(p.value) ? int(i) : -1;
            m.center = {x_.to_px(double(i)), std::isfinite(p.value) ? y_.to_px(p.value) : 0.0};
            m.shape = MarkerShape::Circle;
            m.color = color_of(kind);
            m.hollow = !p.accepted;
            m.radius = kind == PointKind::Rejection ? large : radius;
            if (m.point >= 0)
                m.title = hover_text(p, times_[i]);
            markers_.append(m);
            kinds_.append(kind);
        }
    }

    QString hover_text(const TrendPoint &p, const QDateTime &time) const
    {
        QStringList parts;
        parts.append(p.run_id == 0 ? TREND_POINT_CURRENT_RUN : TREND_POINT_RUN.arg(p.run_id));
        parts.append(time.isValid() ? time.toString(u"dd.MM.yyyy HH:mm"_s) : p.recorded_at);
        if (!p.export_name.isEmpty())
            parts.append(p.export_name);
        parts.append(number_text(p.value, decimals_));
        if (p.z)
            parts.append(TREND_POINT_Z.arg(number_text(*p.z, 2)));
        if (!p.rules.isEmpty())
            parts.append(rule_names(p.rules, false));
        if (!p.accepted)
            parts.append(TREND_POINT_NOT_ACCEPTED);
        return parts.join(TREND_CAPTION_SEPARATOR);
    }

    void add_grid()
    {
        const QRectF &a = scene_.plot_area;
        for (const AxisTick &t : y_ticks_) {
            const double py = y_.to_px(t.value);
            add(SceneLine{{a.left(), py, a.right(), py}, GRID, 1.0, false});
        }
        for (const DateTick &t : date_ticks())
            add(SceneLine{{t.x, a.top(), t.x, a.bottom()}, GRID, 1.0, false});
    }

    void add_limits()
    {
        if (!usable_)
            return;
        const QRectF &a = scene_.plot_area;
        // Outer limits first, so that the mean is drawn over where they
        // would meet on a tight axis.
        const auto &limits = limits_by_priority();
        for (auto it = limits.rbegin(); it != limits.rend(); ++it) {
            const double py = y_.to_px(chart_.baseline.mean + it->k * chart_.baseline.sd);
            add(SceneLine{{a.left(), py, a.right(), py}, it->color, it->width, it->k != 0});
        }
    }

    // Each label centred on its line's height right of the plot; a label
    // that would run into one already placed is left out (the lines' colours
    // still tell them apart).
    QList<SceneText> place_limit_labels()
    {
        QList<SceneText> labels;
        if (!usable_)
            return labels;
        QList<QRectF> placed;
        for (const Limit &limit : limits_by_priority()) {
            const QString text = limit_label(limit.k);
            const QSizeF s = label_size(text, small_fm_);
            const double py = y_.to_px(chart_.baseline.mean + limit.k * chart_.baseline.sd);
            const QRectF box(QPointF(scene_.plot_area.right() + LIMIT_LABEL_GAP, py - s.height() / 2), s);
            if (std::any_of(placed.begin(), placed.end(), [&](const QRectF &p) { return p.intersects(box); }))
                continue;
            placed.append(box);
            SceneText label = text_in(text, box, small_fm_, small_px_, limit.k == 0);
            label.color = limit.k == 0 ? INK : limit.color == SD1_LINE ? MUTED : limit.color;
            labels.append(label);
        }
        return labels;
    }

    struct DateTick {
        double x = 0.0;
        SceneText label;
    };

    // Where a new local day starts, as long as its label keeps clear of the
    // one before and of the canvas' edges.
    const QList<DateTick> &date_ticks()
    {
        if (date_ticks_done_)
            return date_ticks_;
        date_ticks_done_ = true;
        const QRectF &a = scene_.plot_area;
        const double gap = style_.font_px * 1.5;
        const double baseline = a.bottom() + TICK_LENGTH + 3 + small_fm_.ascent();
        double last_right = -std::numeric_limits<double>::infinity();
        QDate last_day;
        for (qsizetype i = 0; i < chart_.points.size(); ++i) {
            const QDate day = times_[i].isValid() ? times_[i].date() : QDate();
            const bool new_day = i == 0 || day != last_day;
            last_day = day;
            if (!new_day || !day.isValid())
                continue;
            const QString text = day.toString(u"dd.MM.yyyy"_s);
            const double px = x_.to_px(double(i));
            const double width = small_fm_.horizontalAdvance(text);
            const double left =
                std::clamp(px - width / 2, pad_, std::max(pad_, scene_.size.width() - pad_ - width));
            if (left < last_right + gap)
                continue;
            last_right = left + width;
            date_ticks_.append({px, text_at(text, {left, baseline}, small_fm_, small_px_, false)});
        }
        return date_ticks_;
    }

    void add_axis_texts()
    {
        const QRectF &a = scene_.plot_area;
        for (const DateTick &t : date_ticks()) {
            add(SceneLine{{t.x, a.bottom(), t.x, a.bottom() + TICK_LENGTH}, INK, 1.0, false});
            add(t.label);
        }
        for (const AxisTick &t : y_ticks_) {
            if (t.label.isEmpty())
                continue;
            const double py = y_.to_px(t.value);
            add(SceneLine{{a.left() - TICK_LENGTH, py, a.left(), py}, INK, 1.0, false});
            const double w = small_fm_.horizontalAdvance(t.label);
            const QPointF origin(a.left() - TICK_LENGTH - 3 - w,
                                 py + (small_fm_.ascent() - small_fm_.descent()) / 2);
            add(text_at(t.label, origin, small_fm_, small_px_, false));
        }

        // The metric, turned a quarter to the left to read from bottom to top.
        const QString y_title = metric_title(chart_.metric);
        const double y_title_w = text_fm_.horizontalAdvance(y_title);
        SceneText y_label = text_at(y_title, {pad_ + text_fm_.ascent(), a.center().y() + y_title_w / 2},
                                    text_fm_, style_.font_px, false);
        y_label.rotation = -90.0;
        add(y_label);

        const double w = scene_.size.width();
        const QString title = title_fm_.elidedText(scene_.title, Qt::ElideRight, w - 2 * pad_);
        const double title_w = title_fm_.horizontalAdvance(title);
        add(text_at(title, {std::max(pad_, (w - title_w) / 2), pad_ + title_fm_.ascent()}, title_fm_,
                    title_px_, true));
        double baseline = pad_ + title_fm_.height() + small_fm_.ascent();
        for (const QString &line : caption_lines_) {
            const double line_w = small_fm_.horizontalAdvance(line);
            SceneText caption =
                text_at(line, {std::max(pad_, (w - line_w) / 2), baseline}, small_fm_, small_px_, false);
            caption.color = MUTED;
            add(caption);
            baseline += small_fm_.height();
        }
    }

    void add_series_line()
    {
        for (qsizetype i = 1; i < markers_.size(); ++i) {
            if (markers_[i - 1].point >= 0 && markers_[i].point >= 0)
                add(SceneLine{{markers_[i - 1].center, markers_[i].center}, SERIES, 1.0, false});
        }
    }

    QString rule_label_text(qsizetype i) const
    {
        if (kinds_[i] != PointKind::Rejection || markers_[i].point < 0)
            return {};
        return rule_names(chart_.points[i].rules, true);
    }

    // What a label near the points between pixels `x0` and `x1` must keep
    // clear of: their markers and the stretch of the series line there,
    // the labels placed so far and the texts in the plot area.
    Obstacles obstacles_between(double x0, double x1, const QList<QRectF> &placed) const
    {
        Obstacles o;
        o.labels = placed;
        for (const SceneText &m : messages_)
            o.labels.append(m.box);
        const double step = (x_.p1 - x_.p0) / (x_.hi - x_.lo);
        const qsizetype first =
            std::clamp<qsizetype>(qsizetype(std::floor((x0 - x_.p0) / step)) - 1, 0, markers_.size());
        const qsizetype last =
            std::clamp<qsizetype>(qsizetype(std::ceil((x1 - x_.p0) / step)) + 1, 0, markers_.size());
        for (qsizetype i = first; i < last; ++i) {
            if (markers_[i].point < 0)
                continue;
            o.markers.append(marker_bounds(markers_[i]));
            if (i > 0 && markers_[i - 1].point >= 0)
                o.lines.append({markers_[i - 1].center, markers_[i].center});
        }
        return o;
    }

    // Beside each rejection point, on the side away from the mean first. Of
    // a stretch of neighbours breaking the same rules (the ten of a 10-x)
    // only the last is labelled: the run that completes them. A label with
    // no room (inside the plot, clear of the labels before it) is left out;
    // the point's colour and its hover text still tell.
    QList<SceneText> place_rule_labels()
    {
        QList<SceneText> labels;
        QList<QRectF> placed;
        for (qsizetype i = 0; i < markers_.size(); ++i) {
            const QString text = rule_label_text(i);
            if (text.isEmpty() || (i + 1 < markers_.size() && rule_label_text(i + 1) == text))
                continue;
            const SceneMarker &m = markers_[i];
            const QSizeF s = label_size(text, small_fm_);
            const double gap = m.radius + 2;
            const QPointF c = m.center;
            const double left = c.x() - gap - s.width();
            const double right = c.x() + gap;
            const double middle_x = c.x() - s.width() / 2;
            const double middle_y = c.y() - s.height() / 2;
            const double above = c.y() - gap - s.height();
            const double below = c.y() + gap;
            const bool high = usable_ ? chart_.points[i].value >= chart_.baseline.mean
                                      : c.y() < scene_.plot_area.center().y();
            const double away = high ? above : below;
            const double toward = high ? below : above;
            const QList<QRectF> candidates = {
                QRectF(QPointF(middle_x, away), s), QRectF(QPointF(right, away), s),
                QRectF(QPointF(left, away), s),     QRectF(QPointF(right, middle_y), s),
                QRectF(QPointF(left, middle_y), s), QRectF(QPointF(middle_x, toward), s),
                QRectF(QPointF(right, toward), s),  QRectF(QPointF(left, toward), s),
            };
            Obstacles others = obstacles_between(left, right + s.width(), placed);
            others.markers.removeOne(marker_bounds(m));
            const QRectF box = place_box(candidates, scene_.plot_area, others);
            if (!scene_.plot_area.contains(box) || others.cost(box) >= 10000)
                continue;
            placed.append(box);
            SceneText label = text_in(text, box, small_fm_, small_px_, false);
            label.color = REJECTION_POINT;
            labels.append(label);
        }
        return labels;
    }

    // The reason at the top of the plot area, in the room kept for it; "no
    // values" in its middle.
    void place_messages()
    {
        const QRectF &a = scene_.plot_area;
        double top = a.top() + pad_ * 0.5;
        for (const QString &line : reason_lines_) {
            const QSizeF s = label_size(line, small_bold_fm_);
            const QRectF box(QPointF(a.center().x() - s.width() / 2, top), s);
            SceneText t = text_in(line, box, small_bold_fm_, small_px_, true);
            t.color = WARNING_TEXT;
            messages_.append(t);
            top += small_bold_fm_.height();
        }
        if (chart_.points.isEmpty()) {
            const QSizeF s = label_size(TREND_NO_VALUES, text_fm_);
            const QRectF box(a.center() - QPointF(s.width() / 2, s.height() / 2), s);
            SceneText t = text_in(TREND_NO_VALUES, box, text_fm_, style_.font_px, false);
            t.color = MUTED;
            messages_.append(t);
        }
    }

    // Rows centred under the dates.
    void add_legend()
    {
        const double radius = marker_radius();
        double mid = scene_.size.height() - pad_ - legend_height() + legend_row_height() / 2;
        for (const QList<qsizetype> &row : legend_rows_) {
            double total = legend_gap() * double(row.size() - 1);
            for (const qsizetype i : row)
                total += legend_[i].width;
            double x = std::clamp(scene_.plot_area.center().x() - total / 2, pad_,
                                  std::max(pad_, scene_.size.width() - pad_ - total));
            for (const qsizetype i : row) {
                const LegendRow &entry = legend_[i];
                SceneMarker m;
                m.center = {x + radius, mid};
                m.color = entry.color;
                m.hollow = entry.hollow;
                m.radius = entry.large ? radius * 1.2 : radius;
                add(m);
                add(text_at(entry.text, {x + 3 * radius, mid + (text_fm_.ascent() - text_fm_.descent()) / 2},
                            text_fm_, style_.font_px, false));
                x += entry.width + legend_gap();
            }
            mid += legend_row_height();
        }
    }

    const TrendChartModel &chart_;
    SceneStyle style_;
    int small_px_;
    int title_px_;
    QFont text_;
    QFont small_;
    QFont small_bold_;
    QFont title_;
    QFontMetricsF text_fm_;
    QFontMetricsF small_fm_;
    QFontMetricsF small_bold_fm_;
    QFontMetricsF title_fm_;
    double pad_;
    bool usable_;
    int decimals_;
    QList<QDateTime> times_; // local, of chart_.points
    QStringList caption_lines_;
    QList<LegendRow> legend_;
    QList<QList<qsizetype>> legend_rows_; // indices into legend_
    QString reason_;
    QStringList reason_lines_;
    QList<SceneText> messages_;
    PlotAxis x_;
    PlotAxis y_;
    QList<AxisTick> y_ticks_;
    QList<DateTick> date_ticks_;
    bool date_ticks_done_ = false;
    QList<SceneMarker> markers_; // one per point, in chart order; point -1 where the value is not finite
    QList<PointKind> kinds_;
    PlotScene scene_;
};

} // namespace

PlotScene build_trend_scene(const TrendChartModel &chart, QSize size, const SceneStyle &style)
{
    return TrendSceneBuilder(chart, size, style).build();
}

Result<void> save_trend_image(const TrendChartModel &chart, const QString &path, ImageFormat format,
                              QSize size)
{
    if (const auto refused = image_size_refusal(size))
        return tl::unexpected(*refused);
    return write_scene_image(build_trend_scene(chart, size, file_scene_style(size)), path, format);
}

} // namespace viloris
