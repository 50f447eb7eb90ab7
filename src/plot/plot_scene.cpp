#include "plot/plot_scene.h"
#include "plot/scene_palette.h"

#include "catalogue/genotype_vocabulary.h"
#include "plot/label_placement.h"
#include "plot/plot_axes.h"
#include "plot/plot_texts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace viloris {

namespace {

using namespace scene_palette;

constexpr double LOG_FLOOR = 1.0;
// The logarithmic axis ends this factor past the linear range's end.
constexpr double LOG_HEADROOM = 1.25;
constexpr double HIT_SLACK = 3.0;

const QColor GRID_MINOR(0xf2, 0xf2, 0xf2);
const QColor ZERO_LINE(0xb4, 0xb4, 0xb4);
const QColor BOUNDARY(0x4d, 0x4d, 0x4d);
const QColor LEGEND_FRAME(0xa0, 0xa0, 0xa0);
// The caption's warning (a target that failed quality control): vermillion
// and bold, so that it stands out in grey print too.
const QColor WARNING(0xD5, 0x5E, 0x00);

// The smallest positive value the logarithmic axis must show: the points'
// readings and the starts of the boundaries.
double log_axis_start(const PlotModel &model, double PlotPoint::*reading, qreal (QPointF::*coord)() const)
{
    double smallest = std::numeric_limits<double>::infinity();
    for (const PlotPoint &p : model.points) {
        if (p.*reading > 0.0 && std::isfinite(p.*reading))
            smallest = std::min(smallest, p.*reading);
    }
    for (const BoundaryLine &line : model.lines) {
        if ((line.from.*coord)() > 0.0)
            smallest = std::min(smallest, (line.from.*coord)());
    }
    if (!std::isfinite(smallest))
        return LOG_FLOOR;
    return std::max(LOG_FLOOR, std::pow(10.0, std::floor(std::log10(smallest))));
}

QRectF marker_bounds(const SceneMarker &m)
{
    return {m.center.x() - m.radius, m.center.y() - m.radius, 2 * m.radius, 2 * m.radius};
}

MarkerShape shape_of(const QString &control)
{
    if (control.isEmpty())
        return MarkerShape::Circle;
    return control == NTC ? MarkerShape::Square : MarkerShape::Diamond;
}

struct LegendRow {
    MarkerShape shape = MarkerShape::Circle;
    QColor color;
    bool hollow = false;
    QString text;
};

QList<LegendRow> legend_rows(const PlotModel &model)
{
    QList<LegendRow> rows;
    for (const LegendEntry &e : model.legend)
        rows.append({MarkerShape::Circle, call_class_color(e.call_class), false, e.text});
    const auto any = [&](auto &&pred) { return std::any_of(model.points.begin(), model.points.end(), pred); };
    if (any([](const PlotPoint &p) { return p.hollow; }))
        rows.append({MarkerShape::Circle, call_class_color(GenotypeCall::NoCall), true, PLOT_LEGEND_HOLLOW});
    if (any([](const PlotPoint &p) { return !p.control.isEmpty() && p.control != NTC; }))
        rows.append({MarkerShape::Diamond, MUTED, false, PLOT_LEGEND_PKO});
    if (any([](const PlotPoint &p) { return p.control == NTC; }))
        rows.append({MarkerShape::Square, MUTED, false, PLOT_LEGEND_NTC});
    return rows;
}

class SceneBuilder {
public:
    SceneBuilder(const PlotModel &model, QSize size, AxisScale scale, const SceneStyle &style)
        : model_(model)
        , style_(style)
        , small_px_(std::max(8, int(std::lround(style.font_px * 0.9))))
        , title_px_(int(std::lround(style.font_px * 1.3)))
        , text_(scene_font(style, style.font_px, false))
        , small_(scene_font(style, small_px_, false))
        , small_bold_(scene_font(style, small_px_, true))
        , title_(scene_font(style, title_px_, true))
        , pad_(std::round(style.font_px * 0.8))
        , radius_(std::max(3.5, style.font_px * 0.38))
    {
        scene_.size = size;
        scene_.scale = scale;
        scene_.style = style;
        scene_.title = model.title;
        scene_.description = caption_text(model.caption);
        x_.log = y_.log = scale == AxisScale::Logarithmic;
        x_.lo = x_.log ? log_axis_start(model, &PlotPoint::fam_rfu, &QPointF::x) : model.x_range.min;
        x_.hi = x_.log ? model.x_range.max * LOG_HEADROOM : model.x_range.max;
        y_.lo = y_.log ? log_axis_start(model, &PlotPoint::hex_rfu, &QPointF::y) : model.y_range.min;
        y_.hi = y_.log ? model.y_range.max * LOG_HEADROOM : model.y_range.max;
    }

    PlotScene build()
    {
        const QList<LegendRow> legend = legend_rows(model_);
        layout(legend);
        make_point_markers();
        cut_boundaries();
        // The counts of coinciding wells and the controls' names first: each
        // has a few places beside its marker, while a boundary's label can
        // move along its line.
        const QList<SceneText> count_labels = place_count_labels();
        const QList<SceneText> control_labels = place_control_labels();
        const QList<SceneText> boundary_labels = place_boundary_labels();

        add(SceneRect{QRectF(QPointF(0, 0), QSizeF(scene_.size)), BACKGROUND, NONE, 0.0});
        add_grid();
        for (qsizetype i = 0; i < model_.lines.size(); ++i) {
            if (segments_[i].isNull())
                continue;
            const BoundaryKind kind = model_.lines[i].kind;
            const bool floor = kind == BoundaryKind::FamFloor || kind == BoundaryKind::HexFloor;
            add(SceneLine{segments_[i], BOUNDARY, floor ? 1.0 : 1.3, !floor, kind});
        }
        for (const SceneText &label : boundary_labels)
            add(label);
        add(SceneRect{scene_.plot_area, NONE, INK, 1.0});
        add_axis_texts();
        add_point_markers();
        for (const SceneText &label : count_labels)
            add(label);
        for (const SceneText &label : control_labels)
            add(label);
        add_legend(legend);
        return std::move(scene_);
    }

private:
    void add(ScenePrimitive item) { scene_.items.append(std::move(item)); }

    SceneText text_at(const QString &text, QPointF origin, const QFont &font, int px, bool bold) const
    {
        const QFontMetricsF fm(font);
        SceneText t;
        t.text = text;
        t.origin = origin;
        t.size_px = px;
        t.bold = bold;
        t.color = INK;
        t.box = QRectF(origin.x(), origin.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
        return t;
    }

    // A label whose padded box is `box`.
    SceneText text_in(const QString &text, const QRectF &box, const QFont &font, int px) const
    {
        const QFontMetricsF fm(font);
        SceneText t =
            text_at(text, {box.left() + LABEL_PAD, box.top() + LABEL_PAD + fm.ascent()}, font, px, false);
        t.backdrop = true;
        return t;
    }

    QSizeF label_size(const QString &text) const { return label_size(text, small_); }

    QSizeF label_size(const QString &text, const QFont &font) const
    {
        const QFontMetricsF fm(font);
        return {fm.horizontalAdvance(text) + 2 * LABEL_PAD, fm.height() + 2 * LABEL_PAD};
    }

    double legend_row_height() const { return std::max(QFontMetricsF(text_).height(), 2.4 * radius_) + 2.0; }

    double legend_width(const QList<LegendRow> &legend) const
    {
        const QFontMetricsF fm(text_);
        double widest = 0.0;
        for (const LegendRow &row : legend)
            widest = std::max(widest, fm.horizontalAdvance(row.text));
        return pad_ + 3 * radius_ + widest + pad_;
    }

    // Vertical margins first: they fix the plot's height, which fixes the
    // y ticks, whose labels' width fixes the left margin and so the width.
    void layout(const QList<LegendRow> &legend)
    {
        const QFontMetricsF text_fm(text_);
        const QFontMetricsF small_fm(small_);
        const QFontMetricsF title_fm(title_);
        const double w = scene_.size.width();
        const double h = scene_.size.height();

        break_caption(w - 2 * pad_);
        const double top = pad_ + title_fm.height() + caption_lines_.size() * small_fm.height() + pad_ * 0.6;
        const double bottom =
            h - (TICK_LENGTH + 3 + small_fm.height() + pad_ * 0.5 + text_fm.height() + pad_);
        const double plot_h = std::max(MIN_PLOT_SIDE, bottom - top);
        y_.p0 = top + plot_h;
        y_.p1 = top;
        y_ticks_ = axis_ticks(y_, plot_h, style_.font_px * 3.5);

        double widest_tick = 0.0;
        for (const AxisTick &t : y_ticks_)
            widest_tick = std::max(widest_tick, small_fm.horizontalAdvance(t.label));
        const double left = pad_ + text_fm.height() + pad_ * 0.5 + widest_tick + 3 + TICK_LENGTH;
        legend_width_ = legend_width(legend);
        const double right = w - pad_ - legend_width_ - pad_;
        const double plot_w = std::max(MIN_PLOT_SIDE, right - left);
        x_.p0 = left;
        x_.p1 = left + plot_w;
        // Labels side by side need their width and a gap; the widest is at
        // one end of the range.
        const double widest_x = std::max(small_fm.horizontalAdvance(tick_label(x_.lo, 1)),
                                         small_fm.horizontalAdvance(tick_label(x_.hi, 1)));
        x_ticks_ = axis_ticks(x_, plot_w, widest_x + style_.font_px * 2.5);

        scene_.plot_area = QRectF(left, top, plot_w, plot_h);
    }

    struct CaptionPiece {
        QString text;
        bool warning = false;
        double width = 0.0;
    };

    const QFont &caption_font(bool warning) const { return warning ? small_bold_ : small_; }

    // Lines of whole parts, as many parts to a line as fit in `width`; a part
    // wider than a line alone is shortened in its middle (a long file name
    // keeps its start and its extension).
    void break_caption(double width)
    {
        const double separator = QFontMetricsF(small_).horizontalAdvance(PLOT_CAPTION_SEPARATOR);
        QList<CaptionPiece> line;
        double line_width = 0.0;
        for (const CaptionPart &part : model_.caption) {
            const QFontMetricsF fm(caption_font(part.warning));
            CaptionPiece piece{fm.elidedText(part.text, Qt::ElideMiddle, width), part.warning, 0.0};
            piece.width = fm.horizontalAdvance(piece.text);
            if (!line.isEmpty() && line_width + separator + piece.width > width) {
                caption_lines_.append(line);
                line.clear();
            }
            line_width = line.isEmpty() ? piece.width : line_width + separator + piece.width;
            line.append(piece);
        }
        if (!line.isEmpty())
            caption_lines_.append(line);
    }

    void add_caption(double first_baseline)
    {
        const QFontMetricsF fm(small_);
        const double separator = fm.horizontalAdvance(PLOT_CAPTION_SEPARATOR);
        double baseline = first_baseline;
        for (const QList<CaptionPiece> &line : caption_lines_) {
            double width = separator * double(line.size() - 1);
            for (const CaptionPiece &piece : line)
                width += piece.width;
            double x = std::max(pad_, (scene_.size.width() - width) / 2);
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (i > 0) {
                    add(caption_piece(PLOT_CAPTION_SEPARATOR, {x, baseline}, false));
                    x += separator;
                }
                add(caption_piece(line[i].text, {x, baseline}, line[i].warning));
                x += line[i].width;
            }
            baseline += fm.height();
        }
    }

    SceneText caption_piece(const QString &text, QPointF origin, bool warning) const
    {
        SceneText t = text_at(text, origin, caption_font(warning), small_px_, warning);
        t.color = warning ? WARNING : MUTED;
        return t;
    }

    void add_grid()
    {
        const QRectF &a = scene_.plot_area;
        for (const AxisTick &t : x_ticks_) {
            const double px = x_.to_px(t.value);
            add(SceneLine{{px, a.top(), px, a.bottom()}, t.label.isEmpty() ? GRID_MINOR : GRID, 1.0, false});
        }
        for (const AxisTick &t : y_ticks_) {
            const double py = y_.to_px(t.value);
            add(SceneLine{{a.left(), py, a.right(), py}, t.label.isEmpty() ? GRID_MINOR : GRID, 1.0, false});
        }
        // Zero on a linear axis: what lies below it is a negative RFU.
        if (!x_.log && x_.lo < 0.0 && x_.hi > 0.0)
            add(SceneLine{{x_.to_px(0), a.top(), x_.to_px(0), a.bottom()}, ZERO_LINE, 1.0, false});
        if (!y_.log && y_.lo < 0.0 && y_.hi > 0.0)
            add(SceneLine{{a.left(), y_.to_px(0), a.right(), y_.to_px(0)}, ZERO_LINE, 1.0, false});
    }

    QPointF to_px(QPointF data) const { return {x_.to_px(data.x()), y_.to_px(data.y())}; }

    // The segments are cut in data coordinates: every boundary is an axis
    // parallel or a line through the origin, and both stay straight lines
    // on the logarithmic scale, so cutting before mapping is exact.
    void cut_boundaries()
    {
        for (const BoundaryLine &line : model_.lines) {
            const auto cut = clip_ray(line.from, line.to, x_.lo, x_.hi, y_.lo, y_.hi);
            segments_.append(cut ? QLineF(to_px(cut->p1()), to_px(cut->p2())) : QLineF());
            if (cut)
                obstacles_.lines.append(segments_.last());
        }
    }

    // Each label as near the far end of its line as there is room. Every
    // line runs up and to the right, so a label above-left or below-right
    // of a point on it keeps clear of it; the other two corners cross it and
    // come only where nothing else fits.
    QList<SceneText> place_boundary_labels()
    {
        QList<SceneText> labels;
        for (qsizetype i = 0; i < model_.lines.size(); ++i) {
            if (segments_[i].isNull())
                continue;
            const QSizeF size = label_size(model_.lines[i].label);
            QList<QRectF> candidates;
            for (int step = 0; step <= 15; ++step) {
                const QPointF p = segments_[i].pointAt(1.0 - step / 16.0);
                const double left = p.x() - 4 - size.width();
                const double right = p.x() + 4;
                const double above = p.y() - 4 - size.height();
                const double below = p.y() + 4;
                candidates.append({QRectF(QPointF(left, above), size), QRectF(QPointF(right, below), size),
                                   QRectF(QPointF(right, above), size), QRectF(QPointF(left, below), size)});
            }
            labels.append(
                label_at(model_.lines[i].label, place_box(candidates, scene_.plot_area, obstacles_)));
        }
        return labels;
    }

    SceneText label_at(const QString &text, const QRectF &box)
    {
        obstacles_.labels.append(box);
        return text_in(text, box, small_, small_px_);
    }

    void add_axis_texts()
    {
        const QRectF &a = scene_.plot_area;
        const QFontMetricsF small_fm(small_);
        for (const AxisTick &t : x_ticks_) {
            if (t.label.isEmpty())
                continue;
            const double px = x_.to_px(t.value);
            add(SceneLine{{px, a.bottom(), px, a.bottom() + TICK_LENGTH}, INK, 1.0, false});
            const double w = small_fm.horizontalAdvance(t.label);
            const QPointF origin(px - w / 2, a.bottom() + TICK_LENGTH + 3 + small_fm.ascent());
            add(text_at(t.label, origin, small_, small_px_, false));
        }
        for (const AxisTick &t : y_ticks_) {
            if (t.label.isEmpty())
                continue;
            const double py = y_.to_px(t.value);
            add(SceneLine{{a.left() - TICK_LENGTH, py, a.left(), py}, INK, 1.0, false});
            const double w = small_fm.horizontalAdvance(t.label);
            const QPointF origin(a.left() - TICK_LENGTH - 3 - w,
                                 py + (small_fm.ascent() - small_fm.descent()) / 2);
            add(text_at(t.label, origin, small_, small_px_, false));
        }

        const QFontMetricsF text_fm(text_);
        const double x_label_w = text_fm.horizontalAdvance(model_.x_label);
        add(text_at(model_.x_label,
                    {a.center().x() - x_label_w / 2, scene_.size.height() - pad_ - text_fm.descent()}, text_,
                    style_.font_px, false));
        // Turned a quarter to the left, so that it reads from bottom to top.
        const double y_label_w = text_fm.horizontalAdvance(model_.y_label);
        SceneText y_label = text_at(model_.y_label, {pad_ + text_fm.ascent(), a.center().y() + y_label_w / 2},
                                    text_, style_.font_px, false);
        y_label.rotation = -90.0;
        add(y_label);

        const QFontMetricsF title_fm(title_);
        const double title_w = title_fm.horizontalAdvance(model_.title);
        const double title_x = std::max(pad_, (scene_.size.width() - title_w) / 2);
        add(text_at(model_.title, {title_x, pad_ + title_fm.ascent()}, title_, title_px_, true));
        add_caption(pad_ + title_fm.height() + QFontMetricsF(small_).ascent());
    }

    void make_point_markers()
    {
        for (qsizetype i = 0; i < model_.points.size(); ++i) {
            const PlotPoint &p = model_.points[i];
            if (!std::isfinite(p.fam_rfu) || !std::isfinite(p.hex_rfu))
                continue;
            SceneMarker m;
            m.point = int(i);
            m.center = to_px({p.fam_rfu, p.hex_rfu});
            m.shape = shape_of(p.control);
            m.color = call_class_color(p.call_class);
            m.hollow = p.hollow;
            m.radius = p.control.isEmpty() ? radius_ : radius_ * 1.3;
            m.title = p.well + u" — "_s + p.sample + u": "_s + p.call;
            markers_.append(m);
            obstacles_.markers.append(marker_bounds(m));
        }
        group_coinciding_markers();
    }

    // Each marker joins the first group whose first marker lies within
    // COINCIDING_PX of it. Wells with the same readings land on exactly one
    // spot; a plate of NTC wells at zero RFU does too.
    void group_coinciding_markers()
    {
        for (qsizetype i = 0; i < markers_.size(); ++i) {
            const auto group = std::find_if(groups_.begin(), groups_.end(), [&](const QList<qsizetype> &g) {
                return QLineF(markers_[g.first()].center, markers_[i].center).length() <= COINCIDING_PX;
            });
            if (group == groups_.end())
                groups_.append(QList<qsizetype>{i});
            else
                group->append(i);
        }
    }

    // Beside the spot, up and to the right first, where a count reads as a
    // superscript of its marker.
    QList<SceneText> place_count_labels()
    {
        QList<SceneText> labels;
        for (const QList<qsizetype> &group : groups_) {
            if (group.size() < 2)
                continue;
            double gap = 0.0;
            Obstacles others = obstacles_;
            for (const qsizetype i : group) {
                gap = std::max(gap, markers_[i].radius + 1);
                others.markers.removeOne(marker_bounds(markers_[i]));
            }
            const QString text = PLOT_COINCIDING_COUNT.arg(group.size());
            const QSizeF s = label_size(text, small_bold_);
            const QPointF c = markers_[group.first()].center;
            const double left = c.x() - gap - s.width();
            const double right = c.x() + gap;
            const double above = c.y() - gap - s.height() + LABEL_PAD;
            const double below = c.y() + gap - LABEL_PAD;
            const double middle_y = c.y() - s.height() / 2;
            const QList<QRectF> candidates = {
                QRectF(QPointF(right, above), s),   QRectF(QPointF(right, middle_y), s),
                QRectF(QPointF(left, above), s),    QRectF(QPointF(right, below), s),
                QRectF(QPointF(left, middle_y), s), QRectF(QPointF(left, below), s),
            };
            const QRectF box = place_box(candidates, scene_.plot_area, others);
            obstacles_.labels.append(box);
            SceneText label = text_in(text, box, small_bold_, small_px_);
            label.bold = true;
            labels.append(label);
        }
        return labels;
    }

    // Test samples first, the controls over them.
    void add_point_markers()
    {
        for (const SceneMarker &m : markers_) {
            if (model_.points[m.point].control.isEmpty())
                add(m);
        }
        for (const SceneMarker &m : markers_) {
            if (!model_.points[m.point].control.isEmpty())
                add(m);
        }
    }

    // Beside, above or below the marker, then at its corners, then a row
    // further out.
    QList<SceneText> place_control_labels()
    {
        QList<SceneText> labels;
        for (const SceneMarker &m : markers_) {
            const QString &name = model_.points[m.point].control;
            if (name.isEmpty())
                continue;
            const QSizeF s = label_size(name);
            const double gap = m.radius + 2;
            const QPointF c = m.center;
            const double left = c.x() - gap - s.width();
            const double right = c.x() + gap;
            const double above = c.y() - gap - s.height();
            const double below = c.y() + gap;
            const double middle_x = c.x() - s.width() / 2;
            const double middle_y = c.y() - s.height() / 2;
            const QList<QRectF> candidates = {
                QRectF(QPointF(right, middle_y), s),
                QRectF(QPointF(left, middle_y), s),
                QRectF(QPointF(middle_x, above), s),
                QRectF(QPointF(middle_x, below), s),
                QRectF(QPointF(right, above), s),
                QRectF(QPointF(left, above), s),
                QRectF(QPointF(right, below), s),
                QRectF(QPointF(left, below), s),
                // A row further out, for a marker in a corner of the plot
                // whose near places a count of coinciding wells took.
                QRectF(QPointF(right, above - s.height()), s),
                QRectF(QPointF(left, above - s.height()), s),
                QRectF(QPointF(right, below + s.height()), s),
                QRectF(QPointF(left, below + s.height()), s),
            };
            Obstacles others = obstacles_;
            others.markers.removeOne(marker_bounds(m));
            labels.append(label_at(name, place_box(candidates, scene_.plot_area, others)));
        }
        return labels;
    }

    void add_legend(const QList<LegendRow> &legend)
    {
        const QFontMetricsF fm(text_);
        const double row_h = legend_row_height();
        const QRectF box(scene_.plot_area.right() + pad_, scene_.plot_area.top(), legend_width_,
                         pad_ * 0.6 * 2 + row_h * legend.size());
        add(SceneRect{box, BACKGROUND, LEGEND_FRAME, 1.0});
        double row_top = box.top() + pad_ * 0.6;
        for (const LegendRow &row : legend) {
            const double mid = row_top + row_h / 2;
            SceneMarker m;
            m.center = {box.left() + pad_ + radius_, mid};
            m.shape = row.shape;
            m.color = row.color;
            m.hollow = row.hollow;
            m.radius = radius_;
            add(m);
            const QPointF origin(box.left() + pad_ + 3 * radius_, mid + (fm.ascent() - fm.descent()) / 2);
            add(text_at(row.text, origin, text_, style_.font_px, false));
            row_top += row_h;
        }
    }

    const PlotModel &model_;
    SceneStyle style_;
    int small_px_;
    int title_px_;
    QFont text_;
    QFont small_;
    QFont small_bold_;
    QFont title_;
    double pad_;
    double radius_;
    double legend_width_ = 0.0;
    PlotAxis x_;
    PlotAxis y_;
    QList<AxisTick> x_ticks_;
    QList<AxisTick> y_ticks_;
    QList<SceneMarker> markers_; // of the points, in model order
    // Indices into markers_ of the markers on one spot, each group in model
    // order; a marker alone is a group of one.
    QList<QList<qsizetype>> groups_;
    QList<QList<CaptionPiece>> caption_lines_;
    QList<QLineF> segments_; // of model_.lines in pixels; null where cut away
    Obstacles obstacles_;
    PlotScene scene_;
};

} // namespace

SceneStyle window_scene_style()
{
    const QFont font = QGuiApplication::font();
    return {{font.family()}, std::max(9, QFontInfo(font).pixelSize())};
}

SceneStyle file_scene_style(QSize size)
{
    const double grow = std::min(size.width() / 1200.0, size.height() / 800.0);
    // The protocols' faces are registered as "calibri"; Carlito is the same
    // face under its own name where the system has it installed.
    return {{u"calibri"_s, u"Carlito"_s}, std::clamp(int(std::lround(16 * grow)), 10, 64)};
}

PlotScene build_plot_scene(const PlotModel &model, QSize size, AxisScale scale, const SceneStyle &style)
{
    return SceneBuilder(model, size, scale, style).build();
}

QList<int> points_at(const PlotScene &scene, QPointF position)
{
    struct Hit {
        int point;
        double distance;
    };
    QList<Hit> hits;
    // Walked from the top of the drawing down, so that a stable sort by
    // distance keeps the one on top first among equals.
    for (auto item = scene.items.crbegin(); item != scene.items.crend(); ++item) {
        const auto *m = std::get_if<SceneMarker>(&*item);
        if (!m || m->point < 0)
            continue;
        const double d = QLineF(m->center, position).length();
        if (d <= m->radius + HIT_SLACK)
            hits.append({m->point, d});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit &a, const Hit &b) { return a.distance < b.distance; });
    QList<int> points;
    for (const Hit &hit : hits)
        points.append(hit.point);
    return points;
}

std::optional<int> point_at(const PlotScene &scene, QPointF position)
{
    const QList<int> points = points_at(scene, position);
    if (points.isEmpty())
        return std::nullopt;
    return points.first();
}

const SceneMarker *marker_of_point(const PlotScene &scene, int point)
{
    for (const ScenePrimitive &item : scene.items) {
        if (const auto *m = std::get_if<SceneMarker>(&item); m && m->point == point)
            return m;
    }
    return nullptr;
}

QColor call_class_color(GenotypeCall call_class)
{
    switch (call_class) {
    case GenotypeCall::Allele1:
        return {0x00, 0x72, 0xB2}; // blue
    case GenotypeCall::Heterozygote:
        return {0x00, 0x9E, 0x73}; // bluish green
    case GenotypeCall::Allele2:
        return {0xD5, 0x5E, 0x00}; // vermillion
    case GenotypeCall::NoCall:
        return {0x99, 0x99, 0x99}; // grey
    case GenotypeCall::NtcGenotype:
        return {0xCC, 0x79, 0xA7}; // reddish purple
    }
    Q_UNREACHABLE();
}

QFont scene_font(const SceneStyle &style, int size_px, bool bold)
{
    QFont font;
    font.setFamilies(style.font_families);
    font.setPixelSize(size_px);
    font.setBold(bold);
    return font;
}

} // namespace viloris
