#pragma once

// A canvas that paints a plot scene and lets the mouse and the keys choose
// its points: the allelic-discrimination plot and the control charts.
// Hover shows a point's text; a click chooses the points under the pointer;
// the arrow keys, Home and End step through the points that have a marker;
// Escape first lets go of the chosen point, and only then closes the window.
// With the focus, the canvas is framed and the chosen marker ringed.

#include "plot/plot_scene.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace viloris {

class SceneCanvas : public QWidget {
public:
    // The scene as painted at the canvas' present size.
    const PlotScene &scene();
    // The point the keyboard (or the last click) chose; absent before.
    std::optional<int> current_point() const { return current_; }

protected:
    explicit SceneCanvas(QWidget *parent);

    // The scene for `size`; asked again after a resize or forget_scene().
    virtual PlotScene make_scene(QSize size) = 0;
    // What hovering over `points` (the one on top first) shows; empty for
    // nothing.
    virtual QString hover_text(const QList<int> &points) = 0;
    // The choice changed (current_point() holds it already): the points
    // under a click, the one on top first; the point a key reached; or none,
    // when it was let go.
    virtual void chosen(const QList<int> &points) = 0;

    // The scene is made anew at the next paint, the choice kept.
    void forget_scene();
    // Lets go of the chosen point.
    void let_go();

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void choose(std::optional<int> current, const QList<int> &points);

    std::optional<PlotScene> scene_;
    std::optional<int> current_;
};

} // namespace viloris
