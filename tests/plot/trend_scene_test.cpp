#include "plot/trend_scene.h"

#include "catalogue/assay_catalogue.h"
#include "plot/trend_texts.h"

#include "qt_printers.h"
#include "trend_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace viloris::test;
using W = WestgardRule;

// The name of a table's case as the test's name.
struct CaseName {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};

// The window's usual size of text, in the face the test program loads.
const SceneStyle kStyle{{u"Carlito"_s}, 13};
const QSize kSize(1000, 700);

template <typename T> QList<T> items_of(const PlotScene &scene)
{
    QList<T> out;
    for (const ScenePrimitive &item : scene.items) {
        if (const T *t = std::get_if<T>(&item))
            out.append(*t);
    }
    return out;
}

const SceneText *text_of(const PlotScene &scene, const QString &text)
{
    for (const ScenePrimitive &item : scene.items) {
        if (const auto *t = std::get_if<SceneText>(&item); t && t->text == text)
            return t;
    }
    return nullptr;
}

QStringList texts_of(const PlotScene &scene)
{
    QStringList out;
    for (const SceneText &t : items_of<SceneText>(scene))
        out.append(t.text);
    return out;
}

QString limit_text(int k)
{
    if (k == 0)
        return TREND_LINE_MEAN;
    return (k > 0 ? TREND_LINE_ABOVE : TREND_LINE_BELOW).arg(std::abs(k));
}

// Lines across the whole plot at one height: the grid and the limits.
QList<SceneLine> lines_across(const PlotScene &scene)
{
    QList<SceneLine> out;
    const QRectF &a = scene.plot_area;
    for (const SceneLine &l : items_of<SceneLine>(scene)) {
        if (std::abs(l.line.y1() - l.line.y2()) < 1e-9 && std::abs(l.line.x1() - a.left()) < 0.5 &&
            std::abs(l.line.x2() - a.right()) < 0.5)
            out.append(l);
    }
    return out;
}

QList<SceneLine> dashed_lines(const PlotScene &scene)
{
    QList<SceneLine> out;
    for (const SceneLine &l : lines_across(scene)) {
        if (l.dashed)
            out.append(l);
    }
    return out;
}

// The limit drawn at the height of its label: a dashed line, or for the
// mean a solid one darker than the grid.
std::optional<double> limit_y(const PlotScene &scene, int k)
{
    const SceneText *label = text_of(scene, limit_text(k));
    if (!label)
        return std::nullopt;
    for (const SceneLine &l : lines_across(scene)) {
        const bool kind = k == 0 ? !l.dashed && l.color.lightness() < 128 : l.dashed;
        if (kind && std::abs(l.line.y1() - label->box.center().y()) < 0.75)
            return l.line.y1();
    }
    return std::nullopt;
}

// The value axis as its tick labels read: a straight line through the
// labels' values at the heights of their middles.
struct ReadAxis {
    double value_at_0 = 0.0;
    double per_pixel = 0.0;
    int ticks = 0;
    double value(double y) const { return value_at_0 + per_pixel * y; }
};

ReadAxis read_value_axis(const PlotScene &scene)
{
    QList<std::pair<double, double>> ticks; // (pixel, value)
    for (const SceneText &t : items_of<SceneText>(scene)) {
        if (t.rotation != 0.0 || t.box.right() >= scene.plot_area.left())
            continue;
        QString text = t.text;
        text.replace(QChar(0x2212), u'-');
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok)
            ticks.append({t.box.center().y(), v});
    }
    ReadAxis axis;
    axis.ticks = int(ticks.size());
    if (ticks.size() < 2)
        return axis;
    const auto [y0, v0] = ticks.first();
    const auto [y1, v1] = ticks.last();
    axis.per_pixel = (v1 - v0) / (y1 - y0);
    axis.value_at_0 = v0 - axis.per_pixel * y0;
    // Every tick on that line, or the labels do not say what the axis does.
    for (const auto &[y, v] : ticks)
        EXPECT_NEAR(axis.value(y), v, std::abs(axis.per_pixel) * 0.5);
    return axis;
}

struct LimitCase {
    const char *name;
    Baseline baseline;
    ControlMetric metric;
    QList<double> z;
};
VILORIS_PRINT_CASE_NAME(LimitCase)

class TrendLimits : public testing::TestWithParam<LimitCase> {};

// Each limit line lies where the value axis' own labels put mean + k SD, its
// label beside it, and a point whose value is exactly mean + k SD on it;
// every value and mean ± 3.5 SD lie inside the plot.
TEST_P(TrendLimits, EachLimitAtTheHeightOfItsValue)
{
    const LimitCase &c = GetParam();
    QList<ZPoint> points;
    for (const double z : c.z)
        points.append(ZPoint{z});
    for (int k = -3; k <= 3; ++k)
        points.append(ZPoint{double(k)});
    TrendChartModel chart = chart_of(points, c.baseline);
    chart.metric = c.metric;
    const PlotScene scene = build_trend_scene(chart, kSize, kStyle);

    const ReadAxis axis = read_value_axis(scene);
    ASSERT_GE(axis.ticks, 3);
    EXPECT_LT(axis.per_pixel, 0.0) << "larger values higher up";
    const double half_pixel = std::abs(axis.per_pixel) * 0.5;
    EXPECT_EQ(dashed_lines(scene).size(), 6);
    for (int k = -3; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const std::optional<double> y = limit_y(scene, k);
        ASSERT_TRUE(y);
        const double value = c.baseline.mean + k * c.baseline.sd;
        EXPECT_NEAR(axis.value(*y), value, half_pixel);
        const SceneMarker *on_line = marker_of_point(scene, int(c.z.size()) + k + 3);
        ASSERT_NE(on_line, nullptr);
        EXPECT_NEAR(on_line->center.y(), *y, 0.01);
    }
    const double top = axis.value(scene.plot_area.top());
    const double bottom = axis.value(scene.plot_area.bottom());
    EXPECT_GE(top, c.baseline.mean + 3.5 * c.baseline.sd);
    EXPECT_LE(bottom, c.baseline.mean - 3.5 * c.baseline.sd);
    for (int i = 0; i < chart.points.size(); ++i) {
        const SceneMarker *m = marker_of_point(scene, i);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(scene.plot_area.contains(m->center)) << i;
        EXPECT_NEAR(axis.value(m->center.y()), chart.points[i].value, half_pixel) << i;
    }
}

Baseline entered(double mean, double sd)
{
    Baseline b;
    b.source = BaselineSource::Entered;
    b.mean = mean;
    b.sd = sd;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Charts, TrendLimits,
    testing::Values(
        LimitCase{
            "values_within_one_sd", first_runs_baseline(), ControlMetric::FamCq, {0.2, -0.5, 0.9, -0.1}},
        // The axis follows a value far out, and the limits are still where
        // their values are on it.
        LimitCase{"a_value_at_nine_sd", first_runs_baseline(), ControlMetric::FamCq, {0.4, 9.0, -0.3}},
        LimitCase{"a_value_far_below", first_runs_baseline(), ControlMetric::FamCq, {-7.5, 0.1}},
        LimitCase{"entered_rfu", entered(3120.0, 143.0), ControlMetric::HexRfu, {1.2, -2.6, 0.3}},
        LimitCase{"ratio_around_zero", first_runs_baseline(0.02, 0.015), ControlMetric::Ratio, {-2.5, 1.0}}),
    CaseName());

TEST(TrendLimits, MeanSolidLimitsDashedAndThreeSdInTheStrongestColour)
{
    const PlotScene scene = build_trend_scene(sixty_run_chart(), kSize, kStyle);
    QList<SceneLine> by_k;
    for (int k = -3; k <= 3; ++k) {
        const std::optional<double> y = limit_y(scene, k);
        ASSERT_TRUE(y) << k;
        for (const SceneLine &l : lines_across(scene)) {
            if (std::abs(l.line.y1() - *y) < 1e-9 &&
                (k == 0 ? !l.dashed && l.color.lightness() < 128 : l.dashed))
                by_k.append(l);
        }
    }
    ASSERT_EQ(by_k.size(), 7);
    const SceneLine &mean = by_k[3];
    EXPECT_FALSE(mean.dashed);
    for (int k : {1, 2, 3}) {
        // The same look above and below the mean.
        EXPECT_EQ(by_k[3 + k].color, by_k[3 - k].color) << k;
        EXPECT_EQ(by_k[3 + k].width, by_k[3 - k].width) << k;
    }
    // Red at ±3 SD, amber at ±2 SD, grey at ±1 SD; the outer lines no
    // thinner than the inner.
    EXPECT_TRUE(by_k[6].color.hue() <= 10 || by_k[6].color.hue() >= 350) << by_k[6].color.hue();
    EXPECT_GT(by_k[6].color.saturation(), 150);
    EXPECT_TRUE(by_k[5].color.hue() >= 30 && by_k[5].color.hue() <= 50) << by_k[5].color.hue();
    EXPECT_LT(by_k[4].color.saturation(), 30);
    EXPECT_GE(by_k[6].width, by_k[5].width);
    EXPECT_GE(by_k[5].width, by_k[4].width);
    EXPECT_GT(by_k[6].width, by_k[4].width);
}

// A value far off squeezes the limits together; their labels then leave out
// the inner ones rather than run into each other, and the mean's stays.
TEST(TrendLimits, SqueezedLimitLabelsKeepApart)
{
    for (const double far : {60.0, -200.0}) {
        const PlotScene scene = build_trend_scene(chart_of({{0.0}, {far}}), SMALLEST_PLOT_SIZE, kStyle);
        QList<QRectF> boxes;
        for (int k = -3; k <= 3; ++k) {
            if (const SceneText *t = text_of(scene, limit_text(k)))
                boxes.append(t->box);
        }
        EXPECT_NE(text_of(scene, TREND_LINE_MEAN), nullptr);
        EXPECT_LT(boxes.size(), 7) << far;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            for (qsizetype j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].intersects(boxes[j])) << far << " " << i << " " << j;
        }
        EXPECT_EQ(dashed_lines(scene).size(), 6) << "every line drawn, labelled or not";
    }
}

struct UnusableCase {
    const char *name;
    Baseline baseline;
    QString reason;
};
VILORIS_PRINT_CASE_NAME(UnusableCase)

class TrendUnusableBaseline : public testing::TestWithParam<UnusableCase> {};

// No limits, no z, and the reason in the plot area, above the points (the
// axis keeps room for it) and readable at the smallest size too.
TEST_P(TrendUnusableBaseline, NoLimitsAndTheReasonAbovePoints)
{
    const UnusableCase &c = GetParam();
    ASSERT_FALSE(c.baseline.usable());
    const TrendChartModel chart = chart_of({{0.5}, {3.8}, {-1.0}, {2.9}, {-3.9}}, c.baseline);
    for (const QSize size : {SMALLEST_PLOT_SIZE, kSize}) {
        SCOPED_TRACE(size.width());
        const PlotScene scene = build_trend_scene(chart, size, kStyle);
        EXPECT_TRUE(dashed_lines(scene).isEmpty());
        for (int k = -3; k <= 3; ++k)
            EXPECT_EQ(text_of(scene, limit_text(k)), nullptr) << k;

        // The reason may be broken over lines; read together they say it.
        QStringList reason;
        QList<QRectF> boxes;
        for (const SceneText &t : items_of<SceneText>(scene)) {
            if (t.backdrop && scene.plot_area.contains(t.box)) {
                reason.append(t.text);
                boxes.append(t.box);
            }
        }
        EXPECT_EQ(reason.join(u' '), c.reason);
        for (qsizetype i = 0; i < chart.points.size(); ++i) {
            const SceneMarker *m = marker_of_point(scene, int(i));
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(scene.plot_area.contains(m->center));
            EXPECT_FALSE(m->title.contains(u"z = "_s));
            const QRectF bounds(m->center - QPointF(m->radius, m->radius), QSizeF(2, 2) * m->radius);
            for (const QRectF &box : boxes)
                EXPECT_FALSE(box.intersects(bounds)) << i;
        }
    }
}

Baseline with(BaselineSource source, double sd, int values)
{
    Baseline b = first_runs_baseline(MEAN, sd, values);
    b.source = source;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Baselines, TrendUnusableBaseline,
    testing::Values(
        UnusableCase{"twelve_first_runs", with(BaselineSource::FirstRuns, SD, 12),
                     u"Базовый период не установлен: 12 из 20 значений — правила не применяются"_s},
        UnusableCase{"nineteen_days", with(BaselineSource::DateRange, SD, 19),
                     u"Базовый период не установлен: 19 из 20 значений — правила не применяются"_s},
        UnusableCase{"no_runs_at_all", with(BaselineSource::FirstRuns, 0.0, 0),
                     u"Базовый период не установлен: 0 из 20 значений — правила не применяются"_s},
        UnusableCase{"twenty_alike", with(BaselineSource::FirstRuns, 0.0, 20),
                     u"Разброс базового периода равен нулю — правила не применяются"_s},
        UnusableCase{"entered_without_spread", entered(MEAN, 0.0),
                     u"Разброс базового периода равен нулю — правила не применяются"_s}),
    CaseName());

bool reddish(const QColor &c)
{
    return (c.hue() <= 15 || c.hue() >= 345) && c.saturation() > 150;
}

bool amber(const QColor &c)
{
    return c.hue() >= 30 && c.hue() <= 50 && c.saturation() > 150;
}

// A label is beside a marker when the marker's centre is within its
// radius and a few pixels of the label's box, corners included.
bool beside(const QRectF &box, const SceneMarker &m)
{
    const double reach = m.radius + 5;
    return box.adjusted(-reach, -reach, reach, reach).contains(m.center);
}

const SceneText *label_near(const PlotScene &scene, const QString &text, const SceneMarker &m)
{
    for (const ScenePrimitive &item : scene.items) {
        const auto *t = std::get_if<SceneText>(&item);
        if (t && t->text == text && t->backdrop && beside(t->box, m))
            return t;
    }
    return nullptr;
}

TEST(TrendPoints, EachKindOfPointLooksItsOwnWay)
{
    const TrendChartModel chart = sixty_run_chart();
    const PlotScene scene =
        build_trend_scene(chart, DEFAULT_IMAGE_SIZE, file_scene_style(DEFAULT_IMAGE_SIZE));
    const SceneMarker *neutral = marker_of_point(scene, 0);
    ASSERT_NE(neutral, nullptr);
    EXPECT_FALSE(reddish(neutral->color) || amber(neutral->color));
    for (int i = 0; i < chart.points.size(); ++i) {
        SCOPED_TRACE(i);
        const SceneMarker *m = marker_of_point(scene, i);
        ASSERT_NE(m, nullptr);
        const TrendPoint &p = chart.points[i];
        EXPECT_EQ(m->hollow, !p.accepted);
        if (p.rejects()) {
            EXPECT_TRUE(reddish(m->color)) << m->color.name().toStdString();
            EXPECT_GT(m->radius, neutral->radius);
        } else if (!p.rules.isEmpty()) {
            EXPECT_TRUE(amber(m->color)) << m->color.name().toStdString();
            EXPECT_EQ(m->radius, neutral->radius);
        } else {
            EXPECT_EQ(m->color, neutral->color);
            EXPECT_EQ(m->radius, neutral->radius);
        }
    }
    // Rejection labels name the rejection rules only; of a stretch of
    // points with the same rules, the last, which completes it, carries it.
    const QList<std::pair<int, QString>> labelled = {{25, u"1-3s"_s}, {33, u"4-1s"_s}, {49, u"10-x"_s}};
    for (const auto &[i, text] : labelled)
        EXPECT_NE(label_near(scene, text, *marker_of_point(scene, i)), nullptr) << i;
    EXPECT_FALSE(texts_of(scene).contains(u"1-2s"_s));
    EXPECT_EQ(texts_of(scene).count(u"1-3s"_s), 1);
    EXPECT_EQ(texts_of(scene).count(u"4-1s"_s), 1);
    EXPECT_EQ(texts_of(scene).count(u"10-x"_s), 1);
}

// The sixty runs' values judged by the rules themselves mark what the
// fixture marks by hand, so the chart drawn from a real model shows the
// same: the points of 1-3s, 4-1s and 10-x red, each rule labelled once.
TEST(TrendPoints, ChartOfJudgedRunsMarksTheBrokenRules)
{
    const TrendChartModel hand = sixty_run_chart();
    QList<TrendRun> runs;
    for (const TrendPoint &p : hand.points) {
        TrendRun run{p.run_id, p.recorded_at, p.export_name, p.accepted, {}};
        run.values[2] = p.value; // PKO-3; the other controls untested
        runs.append(run);
    }
    const std::array<Baseline, CONTROL_COUNT> baselines{Baseline{}, Baseline{}, first_runs_baseline(),
                                                        Baseline{}};
    const TrendChartModel judged = trend_chart_model(C2_TARGET, 2, ControlMetric::FamCq, runs, baselines);
    ASSERT_EQ(judged.points.size(), hand.points.size());
    for (int i = 0; i < hand.points.size(); ++i)
        EXPECT_EQ(judged.points[i].rules, hand.points[i].rules) << i;

    const PlotScene scene = build_trend_scene(judged, kSize, kStyle);
    int red = 0;
    for (int i = 0; i < judged.points.size(); ++i)
        red += reddish(marker_of_point(scene, i)->color);
    EXPECT_EQ(red, 1 + 4 + 10);
    for (const QString &rule : {u"1-3s"_s, u"4-1s"_s, u"10-x"_s})
        EXPECT_EQ(texts_of(scene).count(rule), 1) << rule.toStdString();
    EXPECT_EQ(scene.title, u"CYP2C19*2 — PKO-3 — FAM, Cq"_s);
}

// Several rejection rules at one point read together; two neighbours with
// different rules are labelled each.
TEST(TrendPoints, LabelOfSeveralRulesAndOfNeighbours)
{
    const TrendChartModel chart = chart_of({{0.1},
                                            {2.6, {W::R1_2s}},
                                            {3.3, {W::R1_2s, W::R1_3s, W::R2_2s}},
                                            {-3.2, {W::R1_2s, W::R1_3s}},
                                            {0.4}});
    const PlotScene scene = build_trend_scene(chart, kSize, kStyle);
    EXPECT_NE(label_near(scene, u"1-3s, 2-2s"_s, *marker_of_point(scene, 2)), nullptr);
    EXPECT_NE(label_near(scene, u"1-3s"_s, *marker_of_point(scene, 3)), nullptr);
    // Away from the mean: above the high point, below the low one.
    EXPECT_LT(label_near(scene, u"1-3s, 2-2s"_s, *marker_of_point(scene, 2))->box.bottom(),
              marker_of_point(scene, 2)->center.y());
    EXPECT_GT(label_near(scene, u"1-3s"_s, *marker_of_point(scene, 3))->box.top(),
              marker_of_point(scene, 3)->center.y());
}

// From the smallest canvas to a large one, in the window's font and in the
// files' font, which grows with the image.
QList<std::pair<QSize, SceneStyle>> canvases()
{
    QList<std::pair<QSize, SceneStyle>> out;
    for (const QSize size : {SMALLEST_PLOT_SIZE, QSize(1000, 700), QSize(2400, 1600)}) {
        out.append({size, kStyle});
        out.append({size, file_scene_style(size)});
    }
    return out;
}

// In a long series with many rejections, labels are left out rather than
// piled up: those drawn are apart, inside the plot, each beside a red point,
// and there are still a good many.
TEST(TrendPoints, LabelsOfALongSeriesKeepApart)
{
    const TrendChartModel chart = long_chart(400);
    for (const auto &[size, style] : canvases()) {
        SCOPED_TRACE(size.width());
        SCOPED_TRACE(style.font_px);
        const PlotScene scene = build_trend_scene(chart, size, style);
        QList<QRectF> boxes;
        for (const SceneText &t : items_of<SceneText>(scene)) {
            if (t.backdrop && t.text == u"1-3s"_s)
                boxes.append(t.box);
        }
        EXPECT_GE(boxes.size(), size.width() >= 1000 ? 10 : 5);
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(scene.plot_area.contains(boxes[i]));
            for (qsizetype j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " " << j;
            bool beside_red = false;
            for (int p = 0; p < chart.points.size(); ++p) {
                const SceneMarker *m = marker_of_point(scene, p);
                beside_red = beside_red || (chart.points[p].rejects() && beside(boxes[i], *m));
            }
            EXPECT_TRUE(beside_red) << i;
        }
    }
}

// Nothing is cut at the canvas' edges: every text lies inside it, the
// title and the caption among them, and the texts outside the plot do not
// run into each other.
TEST(TrendLayout, TextsInsideTheCanvasAndApart)
{
    TrendChartModel chart = sixty_run_chart();
    chart.target = CES1_C33A;
    chart.control = u"PKO-3"_s;
    chart.metric = ControlMetric::Ratio;
    for (const auto &[size, style] : canvases()) {
        SCOPED_TRACE(size.width());
        SCOPED_TRACE(style.font_px);
        const PlotScene scene = build_trend_scene(chart, size, style);
        const QRectF canvas(QPointF(0, 0), QSizeF(size));
        QList<QRectF> outside;
        for (const SceneText &t : items_of<SceneText>(scene)) {
            if (t.rotation == 0.0) {
                EXPECT_TRUE(canvas.contains(t.box)) << t.text.toStdString();
                if (!t.box.intersects(scene.plot_area))
                    outside.append(t.box);
            }
        }
        for (qsizetype i = 0; i < outside.size(); ++i) {
            for (qsizetype j = i + 1; j < outside.size(); ++j)
                EXPECT_FALSE(outside[i].intersects(outside[j])) << i << " " << j;
        }
        for (const SceneMarker &m : items_of<SceneMarker>(scene)) {
            if (m.point >= 0) {
                EXPECT_TRUE(scene.plot_area.contains(m.center));
            } else { // a legend sample, under the plot
                EXPECT_GT(m.center.y() - m.radius, scene.plot_area.bottom());
            }
        }
    }
}

// One marker per point, left to right in the chart's order at equal steps;
// under the axis the local date where a new day starts, apart.
TEST(TrendLayout, PointsInTimeOrderAndDatesUnderThem)
{
    const TrendChartModel chart = sixty_run_chart();
    const PlotScene scene = build_trend_scene(chart, kSize, kStyle);
    QList<double> xs;
    for (int i = 0; i < chart.points.size(); ++i)
        xs.append(marker_of_point(scene, i)->center.x());
    const double step = (xs.last() - xs.first()) / double(xs.size() - 1);
    EXPECT_GT(step, 0.0);
    for (qsizetype i = 1; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i] - xs[i - 1], step, 1e-6) << i;
    // Half a step of room at either end.
    EXPECT_NEAR(xs.first() - scene.plot_area.left(), step / 2, 1e-6);
    EXPECT_NEAR(scene.plot_area.right() - xs.last(), step / 2, 1e-6);

    // The series line joins neighbours in order.
    int joins = 0;
    for (const SceneLine &l : items_of<SceneLine>(scene)) {
        for (qsizetype i = 1; i < xs.size(); ++i) {
            joins += l.line.p1() == marker_of_point(scene, int(i - 1))->center &&
                     l.line.p2() == marker_of_point(scene, int(i))->center;
        }
    }
    EXPECT_EQ(joins, chart.points.size() - 1);

    QList<const SceneText *> dates;
    for (const ScenePrimitive &item : scene.items) {
        const auto *t = std::get_if<SceneText>(&item);
        if (t && t->box.top() > scene.plot_area.bottom() && t->text.count(u'.') == 2)
            dates.append(t);
    }
    ASSERT_GE(dates.size(), 5);
    EXPECT_LT(dates.size(), chart.points.size() / 2) << "readable, not one per point";
    for (qsizetype d = 0; d < dates.size(); ++d) {
        // The date of the point under the label's tick: the first of its day.
        const double mid = dates[d]->box.center().x();
        qsizetype under = 0;
        for (qsizetype i = 1; i < xs.size(); ++i) {
            if (std::abs(xs[i] - mid) < std::abs(xs[under] - mid))
                under = i;
        }
        const QDate day =
            QDateTime::fromString(chart.points[under].recorded_at, Qt::ISODate).toLocalTime().date();
        const QDate before = under == 0
                                 ? QDate()
                                 : QDateTime::fromString(chart.points[under - 1].recorded_at, Qt::ISODate)
                                       .toLocalTime()
                                       .date();
        // The first label may be pushed right to stay on the canvas.
        if (d > 0) {
            EXPECT_NEAR(xs[under], mid, step / 2);
        }
        EXPECT_EQ(dates[d]->text, day.toString(u"dd.MM.yyyy"_s)) << d;
        EXPECT_NE(day, before) << d;
        if (d > 0) {
            EXPECT_GT(dates[d]->box.left(), dates[d - 1]->box.right() + kStyle.font_px) << d;
        }
    }
    EXPECT_EQ(dates.first()->text, QDateTime::fromString(chart.points.first().recorded_at, Qt::ISODate)
                                       .toLocalTime()
                                       .toString(u"dd.MM.yyyy"_s));
}

QString local_text(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate).toLocalTime().toString(u"dd.MM.yyyy HH:mm"_s);
}

TEST(TrendPoints, HoverTextTellsRunTimeFileValueZAndRules)
{
    TrendChartModel chart = sixty_run_chart();
    chart.points[59].run_id = 0; // the run being analysed
    const PlotScene scene = build_trend_scene(chart, kSize, kStyle);
    const auto title = [&](int i) { return marker_of_point(scene, i)->title; };
    EXPECT_EQ(title(25), u"Анализ № 126 · "_s + local_text(chart.points[25].recorded_at) +
                             u" · run_126.txt · 26.74 · z = 3.40 · 1-2s, 1-3s · Мишень не прошла контроль"_s);
    EXPECT_EQ(title(0), u"Анализ № 101 · "_s + local_text(chart.points[0].recorded_at) +
                            u" · run_101.txt · 25.44 · z = 0.30"_s);
    EXPECT_EQ(title(55), u"Анализ № 156 · "_s + local_text(chart.points[55].recorded_at) +
                             u" · run_156.txt · 24.39 · z = −2.20 · 1-2s"_s);
    EXPECT_TRUE(title(59).startsWith(u"Текущий анализ · "_s));

    // No z while the baseline is not usable; what the cursor is over is the
    // point whose text it shows.
    TrendChartModel unusable = chart_of({{0.5}, {-1.0}}, first_runs_baseline(MEAN, SD, 3));
    const PlotScene bare = build_trend_scene(unusable, kSize, kStyle);
    EXPECT_EQ(marker_of_point(bare, 1)->title, u"Анализ № 102 · "_s +
                                                   local_text(unusable.points[1].recorded_at) +
                                                   u" · run_102.txt · 24.89"_s);
    EXPECT_EQ(point_at(bare, marker_of_point(bare, 1)->center + QPointF(1, 1)), 1);
}

struct CaptionCase {
    const char *name;
    ControlMetric metric;
    Baseline baseline;
    QString baseline_text;
};
VILORIS_PRINT_CASE_NAME(CaptionCase)

class TrendCaption : public testing::TestWithParam<CaptionCase> {};

// The title names target, control and metric; the caption where the
// baseline comes from, its centre and spread to a precision that shows the
// spread, and how many runs are drawn.
TEST_P(TrendCaption, TitleAndBaseline)
{
    const CaptionCase &c = GetParam();
    TrendChartModel chart = chart_of({{0.1}, {-0.4}, {1.1}}, c.baseline);
    chart.metric = c.metric;
    const PlotScene scene = build_trend_scene(chart, kSize, kStyle);
    EXPECT_EQ(scene.title, u"CYP2C19*2 — PKO-1 — "_s + metric_title(c.metric));
    EXPECT_EQ(scene.description, c.baseline_text + u" · Серий на графике: 3"_s);
    EXPECT_NE(text_of(scene, scene.title), nullptr);
    EXPECT_NE(text_of(scene, scene.description), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Baselines, TrendCaption,
    testing::Values(
        CaptionCase{"first_runs_cq", ControlMetric::FamCq, first_runs_baseline(),
                    u"Базовый период: первые принятые серии, n = 20; x̄ = 25.31; SD = 0.42"_s},
        CaptionCase{"date_range_rfu", ControlMetric::FamRfu,
                    Baseline{BaselineSource::DateRange, 3120.4, 143.24, 26},
                    u"Базовый период: принятые серии за выбранные дни, n = 26; x̄ = 3120; SD = 143"_s},
        CaptionCase{
            "date_range_named", ControlMetric::FamRfu,
            Baseline{BaselineSource::DateRange, 3120.4, 143.24, 26, QDate(2026, 9, 1), QDate(2026, 9, 30)},
            u"Базовый период: принятые серии с 01.09.2026 по 30.09.2026, n = 26; x̄ = 3120; SD = 143"_s},
        CaptionCase{"entered_small_spread", ControlMetric::HexCq, entered(27.5, 0.004),
                    u"Базовый период: значения заданы лабораторией; x̄ = 27.5000; SD = 0.0040"_s},
        CaptionCase{"too_few_ratio", ControlMetric::Ratio, with(BaselineSource::FirstRuns, 0.08, 7),
                    u"Базовый период: первые принятые серии, n = 7; x̄ = 25.310; SD = 0.080"_s},
        CaptionCase{"none", ControlMetric::FamCq, with(BaselineSource::FirstRuns, 0.0, 0),
                    u"Базовый период: первые принятые серии, n = 0"_s}),
    CaseName());

TEST(TrendCaption, TitleOfATargetWhoseNameIsNotItsKey)
{
    TrendChartModel chart = sixty_run_chart();
    chart.target = CES1_C33A;
    chart.control = u"PKO-2"_s;
    chart.metric = ControlMetric::HexRfu;
    EXPECT_EQ(build_trend_scene(chart, kSize, kStyle).title, u"CES1 c(-33)a — PKO-2 — HEX, RFU"_s);
}

// A chart without values keeps its frame, title and axis; the limits when
// there is a baseline; and says that there is nothing to show.
TEST(TrendLayout, EmptyChart)
{
    for (const Baseline &baseline : {first_runs_baseline(), first_runs_baseline(MEAN, SD, 4)}) {
        SCOPED_TRACE(baseline.values);
        const PlotScene scene = build_trend_scene(chart_of({}, baseline), kSize, kStyle);
        EXPECT_EQ(scene.size, kSize);
        EXPECT_FALSE(scene.plot_area.isEmpty());
        EXPECT_TRUE(items_of<SceneMarker>(scene).isEmpty()) << "no points, no legend";
        const SceneText *none = text_of(scene, TREND_NO_VALUES);
        ASSERT_NE(none, nullptr);
        EXPECT_TRUE(scene.plot_area.contains(none->box));
        EXPECT_NE(text_of(scene, scene.title), nullptr);
        EXPECT_GE(read_value_axis(scene).ticks, 3);
        bool frame = false;
        for (const SceneRect &r : items_of<SceneRect>(scene))
            frame = frame || r.rect == scene.plot_area;
        EXPECT_TRUE(frame);
        EXPECT_EQ(dashed_lines(scene).size(), baseline.usable() ? 6 : 0);
        EXPECT_EQ(texts_of(scene).join(u' ').contains(u"правила не применяются"_s), !baseline.usable());
        EXPECT_TRUE(scene.description.endsWith(u"Серий на графике: 0"_s));
    }
}

// The legend names what the chart shows and nothing it does not.
TEST(TrendLayout, LegendOnlyOfKindsShown)
{
    const auto legend_of = [](const TrendChartModel &chart) {
        const PlotScene scene = build_trend_scene(chart, kSize, kStyle);
        QStringList out;
        for (const QString &text : {TREND_LEGEND_IN_CONTROL, TREND_LEGEND_WARNING, TREND_LEGEND_REJECTION,
                                    TREND_LEGEND_NOT_ACCEPTED}) {
            if (text_of(scene, text))
                out.append(text);
        }
        return out;
    };
    EXPECT_EQ(legend_of(chart_of({{0.2}, {-0.5}})), QStringList{TREND_LEGEND_IN_CONTROL});
    EXPECT_EQ(legend_of(chart_of({{0.2}, {2.5, {W::R1_2s}}, {-0.5, {}, false}})),
              (QStringList{TREND_LEGEND_IN_CONTROL, TREND_LEGEND_WARNING, TREND_LEGEND_NOT_ACCEPTED}));
    EXPECT_EQ(legend_of(sixty_run_chart()), (QStringList{TREND_LEGEND_IN_CONTROL, TREND_LEGEND_WARNING,
                                                         TREND_LEGEND_REJECTION, TREND_LEGEND_NOT_ACCEPTED}));
}

} // namespace
} // namespace viloris
