#include "plot/plot_scene.h"

#include "plot_fixtures.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace viloris::test;

// The window's usual size of text, in the face the test program loads.
const SceneStyle kStyle{{u"Carlito"_s}, 13};
const QSize kSize(1000, 700);

// The model is returned by value, so a reference to one of its points is valid only while the
// caller keeps the model.
PlotModel model_of(const QList<FixtureWell> &wells, const QString &target)
{
    return build_plot_model(explain_calls(genotyped_run(wells)), target);
}

// The copies keep the order of the scene's items, on which the comparison of neighbouring tick
// labels depends.
template <typename T> QList<T> items_of(const PlotScene &scene)
{
    QList<T> out;
    for (const ScenePrimitive &item : scene.items) {
        // get_if gives null for a primitive of another type, which is then passed over.
        if (const T *t = std::get_if<T>(&item))
            out.append(*t);
    }
    return out;
}

// No value means that the boundary is not drawn at all, as opposed to drawn in the wrong place.
std::optional<QLineF> boundary_in(const PlotScene &scene, BoundaryKind kind)
{
    for (const SceneLine &l : items_of<SceneLine>(scene)) {
        if (l.boundary == kind)
            return l.line;
    }
    return std::nullopt;
}

// The point is projected on the line and the projection held between the two ends, so beyond an
// end the distance is to that end. For a segment from (0, 0) to (10, 0) and the point (13, 4), t
// is 1.3, held to 1, and the distance is 5. A line cut too short therefore fails, even if its
// extension would meet the marker. The ends must differ, or the division is by zero.
double distance_to_segment(QPointF p, const QLineF &s)
{
    const QPointF d = s.p2() - s.p1();
    const double t = std::clamp(QPointF::dotProduct(p - s.p1(), d) / QPointF::dotProduct(d, d), 0.0, 1.0);
    return QLineF(p, s.p1() + t * d).length();
}

// Boundary lines end on the edge itself, so half a pixel is allowed for rounding.
bool inside(const QRectF &area, QPointF p)
{
    return area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(p);
}

class PlotSceneOnBothScales : public testing::TestWithParam<AxisScale> {};

// Wells placed exactly on each boundary: the drawn line must run through
// the drawn marker. Lines and points are mapped by the same axes, and the
// lines are cut before mapping, so a wrong cut or a bent line on the
// logarithmic scale shows here.
TEST_P(PlotSceneOnBothScales, PointsOnABoundaryLieOnItsDrawnLine)
{
    const QList<FixtureWell> wells = {
        {u"A1"_s, C2, u"S1"_s, 1600, 800, 25, 26},  // HEX = FAM / 2
        {u"A2"_s, C2, u"S2"_s, 700, 1400, 25, 26},  // HEX = 2 · FAM
        {u"A3"_s, C2, u"S3"_s, 2500, 500, 25, 26},  // HEX = FAM / 5
        {u"A4"_s, C2, u"S4"_s, 300, 1500, 25, 26},  // FAM = HEX / 5
        {u"A5"_s, C2, u"S5"_s, 200, 3000, 25, 26},  // FAM = 200
        {u"A6"_s, C2, u"S6"_s, 2800, 200, 25, 26},  // HEX = 200
        {u"A7"_s, C2, u"S7"_s, 3000, 2500, 25, 26}, // stretches the ranges
    };
    // Same order as the wells above: kinds[i] is the boundary on which well i lies. The seventh
    // well only widens the ranges and is not checked.
    const BoundaryKind kinds[] = {BoundaryKind::HetLower,     BoundaryKind::HetUpper,
                                  BoundaryKind::Allele1Limit, BoundaryKind::Allele2Limit,
                                  BoundaryKind::FamFloor,     BoundaryKind::HexFloor};
    const PlotScene scene = build_plot_scene(model_of(wells, C2), kSize, GetParam(), kStyle);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // One straight segment is enough on either scale. On the logarithmic one HEX = FAM / 2
        // becomes log HEX = log FAM - log 2, which is again straight, only shifted.
        const std::optional<QLineF> line = boundary_in(scene, kinds[i]);
        ASSERT_TRUE(line);
        const SceneMarker *marker = marker_of_point(scene, i);
        ASSERT_NE(marker, nullptr);
        // A hundredth of a pixel leaves room for rounding and for nothing else.
        EXPECT_LT(distance_to_segment(marker->center, *line), 0.01);
        EXPECT_TRUE(inside(scene.plot_area, line->p1()) && inside(scene.plot_area, line->p2()));
    }
}

// From the smallest canvas to a large one, in the window's font and in the
// files' font, which grows with the image.
QList<std::pair<QSize, SceneStyle>> canvases()
{
    QList<std::pair<QSize, SceneStyle>> out;
    // Three sizes in two styles give six canvases. The window's style stays at 13 pixels whatever
    // the size, so the smallest canvas is the tightest for it.
    for (const QSize size : {SMALLEST_PLOT_SIZE, QSize(1000, 700), QSize(2400, 1600)}) {
        out.append({size, kStyle});
        out.append({size, file_scene_style(size)});
    }
    return out;
}

// Labels over labels cannot be read: no two of the boundary and control
// labels overlap, and each stays inside the plot.
TEST_P(PlotSceneOnBothScales, LabelsInsideThePlotAndApart)
{
    // With six canvases, two targets and two scales, 24 layouts are checked. The size and font in
    // the messages tell which one failed.
    for (const auto &[size, style] : canvases()) {
        for (const QString &target : {C2, SL}) {
            const PlotScene scene =
                build_plot_scene(model_of(mixed_wells(), target), size, GetParam(), style);
            QList<QRectF> boxes;
            for (const SceneText &t : items_of<SceneText>(scene)) {
                // Boundary and control labels are the ones with a backdrop. Ticks, axis titles and
                // legend have none, as the count below confirms.
                if (t.backdrop)
                    boxes.append(t.box);
            }
            // Six boundaries and the four controls.
            ASSERT_EQ(boxes.size(), 10);
            for (qsizetype i = 0; i < boxes.size(); ++i) {
                EXPECT_TRUE(scene.plot_area.contains(boxes[i]))
                    << size.width() << " " << style.font_px << " " << i;
                // Starting at i + 1 compares each of the 45 pairs once and keeps a box from being
                // compared with itself.
                for (qsizetype j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(boxes[i].intersects(boxes[j]))
                        << size.width() << " " << style.font_px << " " << i << " " << j;
            }
        }
    }
}

TEST_P(PlotSceneOnBothScales, TickLabelsDoNotRunIntoEachOther)
{
    const PlotModel model = model_of(mixed_wells(), C2);
    for (const auto &[size, style] : canvases()) {
        const PlotScene scene = build_plot_scene(model, size, GetParam(), style);
        QList<QRectF> below;
        QList<QRectF> left;
        for (const SceneText &t : items_of<SceneText>(scene)) {
            // The x axis title also lies below the plot and is left out by its text. The y axis
            // title is left out further down by its rotation.
            if (t.box.top() > scene.plot_area.bottom() && t.text != model.x_label)
                below.append(t.box);
            if (t.box.right() < scene.plot_area.left() && t.rotation == 0.0)
                left.append(t.box);
        }
        // Without a minimum the overlap check would pass on an axis with no labels at all.
        EXPECT_GE(below.size(), 3) << size.width() << " " << style.font_px;
        EXPECT_GE(left.size(), 3) << size.width() << " " << style.font_px;
        for (const QList<QRectF> &labels : {below, left}) {
            // Only neighbours in drawing order are compared, which is enough for ticks laid out
            // one after another along the axis.
            for (qsizetype i = 1; i < labels.size(); ++i)
                EXPECT_FALSE(labels[i - 1].intersects(labels[i]))
                    << size.width() << " " << style.font_px << " " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PlotSceneOnBothScales,
                         testing::Values(AxisScale::Linear, AxisScale::Logarithmic), [](const auto &scale) {
                             // The returned text becomes part of the test's name, where GoogleTest
                             // accepts only letters, digits and underscores.
                             return scale.param == AxisScale::Linear ? "linear" : "logarithmic";
                         });

TEST(PlotScene, MarkersCarryClassColourShapeAndOutline)
{
    const PlotModel model = model_of(mixed_wells(), C2);
    const PlotScene scene = build_plot_scene(model, kSize, AxisScale::Linear, kStyle);
    struct Expected {
        QString well;
        QColor color;
        MarkerShape shape;
        bool hollow;
    };
    const QColor blue(0x00, 0x72, 0xB2), green(0x00, 0x9E, 0x73), vermillion(0xD5, 0x5E, 0x00),
        grey(0x99, 0x99, 0x99);
    // Colour follows the call and shape follows the role: B1 and B6 are both blue, but B1 is a
    // control and so a diamond. The no-template control is a square, samples are circles, and only
    // B7, refused for its Cq, is hollow.
    const QList<Expected> expected = {
        {u"B1"_s, blue, MarkerShape::Diamond, false},      {u"B2"_s, vermillion, MarkerShape::Diamond, false},
        {u"B3"_s, green, MarkerShape::Diamond, false},     {u"B4"_s, grey, MarkerShape::Square, false},
        {u"B5"_s, green, MarkerShape::Circle, false},      {u"B6"_s, blue, MarkerShape::Circle, false},
        {u"B7"_s, grey, MarkerShape::Circle, true},        {u"B8"_s, grey, MarkerShape::Circle, false},
        {u"B9"_s, vermillion, MarkerShape::Circle, false},
    };
    // Stops the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(model.points.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].well.toStdString());
        EXPECT_EQ(model.points[i].well, expected[i].well);
        // The index is that of the point in the model, not the marker's place in the drawing
        // order, which differs because controls are drawn over samples.
        const SceneMarker *m = marker_of_point(scene, i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->color, expected[i].color);
        EXPECT_EQ(m->shape, expected[i].shape);
        EXPECT_EQ(m->hollow, expected[i].hollow);
        EXPECT_TRUE(scene.plot_area.contains(m->center));
    }
    // The amplified NTC of the other target in reddish purple.
    // A copy: the model is a temporary.
    const PlotPoint ntc = model_of(mixed_wells(), SL).points[3];
    EXPECT_EQ(ntc.call_class, GenotypeCall::NtcGenotype);
    EXPECT_EQ(call_class_color(ntc.call_class), QColor(0xCC, 0x79, 0xA7));

    // The controls carry their names beside them.
    QStringList labels;
    for (const SceneText &t : items_of<SceneText>(scene))
        labels.append(t.text);
    for (const QString &name : {u"PKO-1"_s, u"PKO-2"_s, u"PKO-3"_s, u"NTC"_s})
        EXPECT_TRUE(labels.contains(name)) << name.toStdString();
}

TEST(PlotScene, NegativeReadingBelowZeroOnLinearAndOnTheEdgeOnLogarithmic)
{
    const PlotModel model = model_of(mixed_wells(), C2);
    // B6: HEX -35; B4, the NTC: HEX 9.
    const PlotScene linear = build_plot_scene(model, kSize, AxisScale::Linear, kStyle);
    // Pixel y grows downwards, so the lower reading has the larger y. Index 5 is B6 and index 3 is
    // B4.
    EXPECT_GT(marker_of_point(linear, 5)->center.y(), marker_of_point(linear, 3)->center.y());
    EXPECT_LT(marker_of_point(linear, 5)->center.y(), linear.plot_area.bottom());

    const PlotScene log = build_plot_scene(model, kSize, AxisScale::Logarithmic, kStyle);
    // A negative reading has no logarithm, so its marker is put on the lower edge instead of being
    // dropped. HEX 9 is still above that edge, so the axis starts below 9.
    EXPECT_DOUBLE_EQ(marker_of_point(log, 5)->center.y(), log.plot_area.bottom());
    EXPECT_LT(marker_of_point(log, 3)->center.y(), log.plot_area.bottom());
    // Decades labelled on the logarithmic axis.
    QStringList texts;
    for (const SceneText &t : items_of<SceneText>(log))
        texts.append(t.text);
    for (const QString &decade : {u"10"_s, u"100"_s, u"1000"_s})
        EXPECT_TRUE(texts.contains(decade)) << decade.toStdString();
}

TEST(PlotScene, ExtraLegendRowsOnlyForWhatThePlotHolds)
{
    // Legend texts are recognised by position alone: whatever starts to the right of the plot
    // area.
    const auto legend_texts = [](const PlotModel &model) {
        QStringList texts;
        const PlotScene scene = build_plot_scene(model, kSize, AxisScale::Linear, kStyle);
        for (const SceneText &t : items_of<SceneText>(scene)) {
            if (t.box.left() > scene.plot_area.right())
                texts.append(t.text);
        }
        return texts;
    };
    // The last three rows each need a point that calls for them: the hollow B7, the PKO controls
    // and the NTC.
    EXPECT_EQ(legend_texts(model_of(mixed_wells(), C2)),
              (QStringList{u"*1/*1(GG)"_s, u"*1/*2(GA)"_s, u"*2/*2(AA)"_s, u"\u041D/\u041E"_s,
                           u"\u041E/\u0413"_s, u"Н/О по Cq"_s, u"контроль PKO"_s, u"контроль NTC"_s}));
    // A single heterozygote still gets all five class rows, and only the extra ones disappear.
    EXPECT_EQ(legend_texts(model_of({{u"A1"_s, C2, u"S1"_s, 1000, 900, 25, 26}}, C2)),
              (QStringList{u"*1/*1(GG)"_s, u"*1/*2(GA)"_s, u"*2/*2(AA)"_s, u"\u041D/\u041E"_s,
                           u"\u041E/\u0413"_s}));
}

TEST(PlotScene, PointWithoutAFiniteReadingHasNoMarker)
{
    // The model is changed after it is built, so the layout itself has to cope with the bad value.
    // The copied first point shows that a neighbour with good readings is still drawn.
    PlotModel model = model_of({{u"A1"_s, C2, u"S1"_s, 1000, 900, 25, 26}}, C2);
    model.points.append(model.points.first());
    model.points.last().hex_rfu = std::numeric_limits<double>::quiet_NaN();
    const PlotScene scene = build_plot_scene(model, kSize, AxisScale::Linear, kStyle);
    EXPECT_NE(marker_of_point(scene, 0), nullptr);
    // The point has no marker but keeps its index, so a null result has to be expected for a valid
    // index.
    EXPECT_EQ(marker_of_point(scene, 1), nullptr);
}

TEST(PlotHitTest, MarkerUnderThePositionTheTopmostOnATie)
{
    // B3 (PKO-3) and a sample at the very same readings: the control is
    // drawn over the sample, so a click there means the control.
    QList<FixtureWell> wells = mixed_wells();
    // Well C1 comes after the B row, so the twin is the last point of the model. The control can
    // win the tie only by being drawn on top, not by standing later in the list.
    wells.append({u"C1"_s, C2, u"Дубль"_s, 1510, 1390, 25.1, 26.0});
    const PlotModel model = model_of(wells, C2);
    const PlotScene scene = build_plot_scene(model, kSize, AxisScale::Linear, kStyle);
    const int pko3 = 2;
    const int twin = int(model.points.size()) - 1;
    ASSERT_EQ(model.points[twin].sample, u"Дубль"_s);
    const QPointF centre = marker_of_point(scene, pko3)->center;
    // The tie is real only if both centres are exactly equal, so this is checked along with the
    // hit.
    EXPECT_EQ(marker_of_point(scene, twin)->center, centre);
    EXPECT_EQ(point_at(scene, centre), pko3);

    const SceneMarker *b5 = marker_of_point(scene, 4);
    // A hit reaches a little past the marker's outline: two pixels beyond the radius still count,
    // eight do not. The two directions show that the margin is not limited to one axis.
    EXPECT_EQ(point_at(scene, b5->center + QPointF(b5->radius, 0)), 4);
    EXPECT_EQ(point_at(scene, b5->center + QPointF(0, b5->radius + 2)), 4);
    EXPECT_EQ(point_at(scene, b5->center + QPointF(b5->radius + 8, 0)), std::nullopt);
    // Legend markers are no points.
    EXPECT_EQ(point_at(scene, {scene.plot_area.right() + 30, scene.plot_area.top() + 20}), std::nullopt);
    // A corner of the canvas far from every marker gives no point, not the nearest one.
    EXPECT_EQ(point_at(scene, {1, 1}), std::nullopt);
}

} // namespace
} // namespace viloris

namespace viloris {
namespace {

// Wells whose markers fall on one spot: three test samples with the same
// readings and a fourth a fraction of a pixel from them, the NTC and two
// empty wells at zero RFU, and two wells a few pixels apart, which do not
// coincide.
const QList<FixtureWell> &coinciding_wells()
{
    static const QList<FixtureWell> wells = {
        {u"A1"_s, C2, u"PKO-1"_s, 3120, 95, 24.8, UNDETERMINED_CQ},
        {u"A2"_s, C2, u"PKO-2"_s, 60, 2870, UNDETERMINED_CQ, 25.9},
        {u"A3"_s, C2, u"PKO-3"_s, 1510, 1390, 25.1, 26.0},
        {u"A4"_s, C2, u"NTC"_s, 0, 0, UNDETERMINED_CQ, UNDETERMINED_CQ},
        {u"A5"_s, C2, u"S5"_s, 1620, 1480, 25.4, 26.2},
        {u"A6"_s, C2, u"S6"_s, 1620, 1480, 25.4, 26.2},
        {u"A7"_s, C2, u"S7"_s, 1620, 1480, 25.4, 26.2},
        {u"A8"_s, C2, u"S8"_s, 1620.2, 1480, 25.4, 26.2},
        {u"A9"_s, C2, u"S9"_s, 0, 0, UNDETERMINED_CQ, UNDETERMINED_CQ},
        {u"B1"_s, C2, u"S10"_s, 0, 0, UNDETERMINED_CQ, UNDETERMINED_CQ},
        {u"B2"_s, C2, u"S11"_s, 2950, 600, 24.9, 30},
        {u"B3"_s, C2, u"S12"_s, 3000, 600, 24.9, 30},
    };
    return wells;
}

class CoincidingPoints : public testing::TestWithParam<AxisScale> {};

// Each spot that holds several wells says how many, beside it and clear of
// every other label; hovering there finds all of them, the one on top first.
TEST_P(CoincidingPoints, CountedOnTheirSpotAndAllFoundThere)
{
    const PlotModel model = model_of(coinciding_wells(), C2);
    const PlotScene scene = build_plot_scene(model, kSize, GetParam(), kStyle);

    struct Spot {
        int top; // the marker drawn on top: a control over test samples, else the last
        QList<int> points;
        QString count;
    };
    const Spot spots[] = {
        {7, {7, 6, 5, 4}, u"×4"_s},
        {3, {3, 9, 8}, u"×3"_s},
    };
    QList<SceneText> counts;
    for (const SceneText &t : items_of<SceneText>(scene)) {
        if (t.text.startsWith(u"×"_s))
            counts.append(t);
    }
    ASSERT_EQ(counts.size(), 2) << "the wells 50 RFU apart are no spot of their own";
    for (const Spot &spot : spots) {
        SCOPED_TRACE(spot.count.toStdString());
        const QPointF centre = marker_of_point(scene, spot.top)->center;
        EXPECT_EQ(points_at(scene, centre), spot.points);
        EXPECT_EQ(point_at(scene, centre), spot.top);
        const auto label = std::find_if(counts.begin(), counts.end(),
                                        [&](const SceneText &t) { return t.text == spot.count; });
        ASSERT_NE(label, counts.end());
        EXPECT_TRUE(label->bold);
        EXPECT_TRUE(label->backdrop);
        // Beside its marker: near, and not over its centre.
        const QRectF box = label->box;
        EXPECT_FALSE(box.contains(centre));
        const double dx = std::max({box.left() - centre.x(), 0.0, centre.x() - box.right()});
        const double dy = std::max({box.top() - centre.y(), 0.0, centre.y() - box.bottom()});
        EXPECT_LT(std::hypot(dx, dy), 12.0) << box.x() << " " << box.y();
    }

    // The two wells a few pixels apart are found each on its own.
    const QPointF b2 = marker_of_point(scene, 10)->center;
    const QPointF b3 = marker_of_point(scene, 11)->center;
    ASSERT_GT(QLineF(b2, b3).length(), 2 * COINCIDING_PX);
    EXPECT_EQ(point_at(scene, b2), 10);
    EXPECT_EQ(point_at(scene, b3), 11);

    // Counts, controls' names and boundary labels stay apart.
    QList<QRectF> boxes;
    for (const SceneText &t : items_of<SceneText>(scene)) {
        if (t.backdrop)
            boxes.append(t.box);
    }
    EXPECT_EQ(boxes.size(), 6 + 4 + 2);
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(scene.plot_area.contains(boxes[i])) << i;
        for (qsizetype j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, CoincidingPoints, testing::Values(AxisScale::Linear, AxisScale::Logarithmic),
                         [](const auto &scale) {
                             return scale.param == AxisScale::Linear ? "linear" : "logarithmic";
                         });

// Texts drawn between the title and the plot area: the caption.
QList<SceneText> caption_of(const PlotScene &scene)
{
    QList<SceneText> out;
    for (const SceneText &t : items_of<SceneText>(scene)) {
        if (t.text != scene.title && t.box.bottom() <= scene.plot_area.top())
            out.append(t);
    }
    return out;
}

// Under the title, inside the canvas and above the plot; the verdict of a
// failed target in bold and in its own colour; broken between its parts
// where the canvas is narrow, and a part too long for any line shortened.
TEST(PlotScene, CaptionUnderTheTitleBrokenWhereTheCanvasIsNarrow)
{
    PlotModel model = model_of(mixed_wells(), C2);
    model.caption = {{u"Файл данных: 2027-01-03 планшет 7, повтор.txt"_s, false},
                     {u"Контроль качества по Мишени не пройден"_s, true},
                     {u"Анализ: 2027-01-03 14:05"_s, false}};
    const QColor vermillion(0xD5, 0x5E, 0x00);
    for (const auto &[size, style] : canvases()) {
        SCOPED_TRACE(size.width());
        SCOPED_TRACE(style.font_px);
        const PlotScene scene = build_plot_scene(model, size, AxisScale::Linear, style);
        EXPECT_EQ(scene.description, u"Файл данных: 2027-01-03 планшет 7, повтор.txt · Контроль качества по "
                                     u"Мишени не пройден · Анализ: 2027-01-03 14:05"_s);
        const QList<SceneText> caption = caption_of(scene);
        QStringList texts;
        QRectF title;
        for (const SceneText &t : items_of<SceneText>(scene)) {
            if (t.text == scene.title)
                title = t.box;
        }
        for (const SceneText &t : caption) {
            if (t.text != u" · "_s)
                texts.append(t.text);
            EXPECT_GE(t.box.left(), 0.0) << t.text.toStdString();
            EXPECT_LE(t.box.right(), size.width()) << t.text.toStdString();
            EXPECT_GE(t.box.top(), title.bottom() - 0.5) << t.text.toStdString();
            EXPECT_EQ(t.bold, t.text.contains(u"не пройден"_s));
            if (t.bold) {
                EXPECT_EQ(t.color, vermillion);
            }
        }
        QStringList expected;
        for (const CaptionPart &part : model.caption)
            expected.append(part.text);
        EXPECT_EQ(texts, expected);
    }

    // On the smallest canvas a file name longer than a line is shortened in
    // its middle, its start and extension kept; the rest goes on other lines.
    model.caption[0].text =
        u"Файл данных: "_s + QString(u"очень длинное имя "_s).repeated(8) + u"конец.txt"_s;
    const PlotScene narrow = build_plot_scene(model, SMALLEST_PLOT_SIZE, AxisScale::Linear, kStyle);
    QList<SceneText> caption = caption_of(narrow);
    caption.removeIf([](const SceneText &t) { return t.text == u" · "_s; });
    ASSERT_EQ(caption.size(), 3);
    EXPECT_TRUE(caption[0].text.startsWith(u"Файл данных: очень"_s));
    EXPECT_TRUE(caption[0].text.endsWith(u"конец.txt"_s));
    EXPECT_TRUE(caption[0].text.contains(u"…"_s));
    // Alone on its line, above the rest.
    EXPECT_LT(caption[0].box.bottom(), caption[1].box.bottom());
    EXPECT_LE(caption[1].box.bottom(), caption[2].box.bottom());
    for (const SceneText &t : caption)
        EXPECT_LE(t.box.right(), SMALLEST_PLOT_SIZE.width());
}

} // namespace
} // namespace viloris
