#include "ui/scene_canvas.h"

#include "plot/plot_painter.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace viloris {

namespace {

// The ring around the chosen point: this far outside the marker, this wide.
constexpr double FOCUS_RING_GAP = 3.5;
constexpr double FOCUS_RING_WIDTH = 2.0;

} // namespace

SceneCanvas::SceneCanvas(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

const PlotScene &SceneCanvas::scene()
{
    if (!scene_)
        scene_ = make_scene(size());
    return *scene_;
}

void SceneCanvas::forget_scene()
{
    scene_.reset();
    update();
}

void SceneCanvas::let_go()
{
    choose(std::nullopt, {});
}

void SceneCanvas::choose(std::optional<int> current, const QList<int> &points)
{
    current_ = current;
    update();
    chosen(points);
}

bool SceneCanvas::event(QEvent *event)
{
    // Escape first lets go of the chosen point; only then does it close the
    // window.
    if (event->type() == QEvent::ShortcutOverride && current_ &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QList<int> points = points_at(scene(), help->pos());
    const QString text = points.isEmpty() ? QString() : hover_text(points);
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), text, this);
    return true;
}

void SceneCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint_plot_scene(painter, scene());
    if (!hasFocus())
        return;
    // The keyboard's place: a frame round the canvas, so that Tab shows where
    // it went (the style's own focus rectangle is a faint dotted line, lost
    // among the grid lines), and a ring round the chosen marker.
    const QPen focus(palette().color(QPalette::Highlight), FOCUS_RING_WIDTH);
    painter.setPen(focus);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    const SceneMarker *marker = current_ ? marker_of_point(scene(), *current_) : nullptr;
    if (!marker)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A diamond reaches 1.25 radii out.
    const double r = marker->radius * 1.25 + FOCUS_RING_GAP;
    painter.drawEllipse(marker->center, r, r);
}

void SceneCanvas::mousePressEvent(QMouseEvent *event)
{
    const QList<int> points = points_at(scene(), event->position());
    // The keys go on from the point on top.
    if (!points.isEmpty())
        choose(points.first(), points);
    QWidget::mousePressEvent(event);
}

void SceneCanvas::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && current_) {
        let_go();
        return;
    }
    // What the keys step through: the points that have a marker, in order.
    QList<int> points;
    for (const ScenePrimitive &item : scene().items) {
        const auto *marker = std::get_if<SceneMarker>(&item);
        if (marker && marker->point >= 0)
            points.append(marker->point);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    const qsizetype last = points.size() - 1;
    const qsizetype at = current_ ? points.indexOf(*current_) : -1;
    qsizetype next = 0;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = at < 0 ? 0 : std::min(at + 1, last);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        next = at < 0 ? last : std::max<qsizetype>(at - 1, 0);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    if (points.isEmpty())
        return;
    choose(points[next], {points[next]});
}

void SceneCanvas::resizeEvent(QResizeEvent *event)
{
    scene_.reset();
    QWidget::resizeEvent(event);
}

} // namespace viloris
