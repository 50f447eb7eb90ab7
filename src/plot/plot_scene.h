#pragma once

// The plot of one target laid out for a canvas of a given size: a list of
// drawing primitives in pixel space, in the order they are drawn. The window
// and every image format are drawn from the same scene, so what is saved is
// what was shown. Building a scene measures text, so it needs a
// QGuiApplication.

#include "plot/plot_model.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace viloris {

enum class AxisScale { Linear, Logarithmic };

// Test samples are circles; the positive controls diamonds, the
// no-template control a square, so a control stands out whatever its call.
enum class MarkerShape { Circle, Diamond, Square };

struct SceneStyle {
    // Tried in order; the system's default face when none is installed.
    QStringList font_families;
    int font_px = 13; // the size of tick labels and legend text
};

// The smallest canvas the layout is made for: at the window's usual font
// (about 13 px) and at the files' font its labels keep apart. Smaller
// canvases still get a scene, with labels that may run into each other.
inline constexpr QSize SMALLEST_PLOT_SIZE{600, 400};

// The application's default font, for the window.
SceneStyle window_scene_style();
// The protocols' font for image files, its size grown with the image so a
// large image is not a small one scaled down; 16 px at 1200×800.
SceneStyle file_scene_style(QSize size);

// A rectangle; a transparent colour draws no fill or no outline.
struct SceneRect {
    QRectF rect;
    QColor fill;
    QColor stroke;
    double stroke_width = 1.0;
};

struct SceneLine {
    QLineF line;
    QColor color;
    double width = 1.0;
    bool dashed = false;
    std::optional<BoundaryKind> boundary; // which rule boundary it draws, if any
};

struct SceneMarker {
    int point = -1; // index into PlotModel::points; -1 for a legend sample
    QPointF center;
    MarkerShape shape = MarkerShape::Circle;
    QColor color;
    bool hollow = false; // outline only
    double radius = 4.0;
    QString title; // a short text for viewers that show one on hover (SVG)
};

struct SceneText {
    QString text;
    QPointF origin; // the left end of the baseline
    int size_px = 13;
    bool bold = false;
    QColor color;
    double rotation = 0.0; // degrees, clockwise, about origin
    // A light box behind the text, so that a label stays readable over the
    // grid and the boundary lines.
    bool backdrop = false;
    QRectF box; // the text's extent before rotation
};

using ScenePrimitive = std::variant<SceneRect, SceneLine, SceneMarker, SceneText>;

struct PlotScene {
    QSize size;
    AxisScale scale = AxisScale::Linear;
    SceneStyle style;
    QString title;
    // The model's caption as one line (caption_text), for the formats that
    // carry a description beside the picture.
    QString description;
    QRectF plot_area;
    QList<ScenePrimitive> items; // in drawing order
};

// Lays out the plot for a canvas of `size` pixels. On the logarithmic scale
// each axis starts at the power of ten at or below its smallest positive
// value (at least 1); a reading at or below that start (zero, a negative
// RFU) is drawn on the axis' edge. The boundary lines through the origin are
// straight on both scales. A point whose RFU is not a finite number has no
// marker. Markers whose centres lie within COINCIDING_PX of each other hide
// one another, so such a spot carries a label of how many wells it holds
// (PLOT_COINCIDING_COUNT, "×3"). The caption runs under the title, centred,
// broken between its parts where the canvas is too narrow. A canvas too
// small for the layout still gives a scene, cramped.
PlotScene build_plot_scene(const PlotModel &model, QSize size, AxisScale scale, const SceneStyle &style);

// Markers closer than this, in pixels, are drawn on one spot.
inline constexpr double COINCIDING_PX = 1.0;

// Every point whose marker is under `position` (within its radius and a few
// pixels of slack): nearest first, and among markers equally near the one
// drawn later (on top) first. Empty when there is none; legend samples are
// no points.
QList<int> points_at(const PlotScene &scene, QPointF position);

// The first of points_at, the one a person sees under the position.
std::optional<int> point_at(const PlotScene &scene, QPointF position);

// The marker of a model point; null when the point has none.
const SceneMarker *marker_of_point(const PlotScene &scene, int point);

// The colour-blind-safe colours (Okabe and Ito) of the call classes.
QColor call_class_color(GenotypeCall call_class);

// The font in which a text of the scene is drawn and measured.
QFont scene_font(const SceneStyle &style, int size_px, bool bold);

} // namespace viloris
