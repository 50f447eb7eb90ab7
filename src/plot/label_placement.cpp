/*
 * Picks a spot for one label by scoring candidate boxes against what is already placed. place_box
 * asks Obstacles::cost about each candidate that fits and keeps the cheapest. The obstacles are
 * only read, so a caller placing several labels has to add each chosen box itself.
 */
#include "plot/label_placement.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace viloris {

namespace {

int count_hits(const QRectF &box, const QList<QRectF> &others)
{
    return int(
        std::count_if(others.begin(), others.end(), [&](const QRectF &o) { return box.intersects(o); }));
}

bool crosses(const QRectF &box, const QLineF &line)
{
    // An end inside the box catches a segment that lies wholly within it and meets no edge.
    if (box.contains(line.p1()) || box.contains(line.p2()))
        return true;
    const QLineF edges[] = {{box.topLeft(), box.topRight()},
                            {box.topRight(), box.bottomRight()},
                            {box.bottomRight(), box.bottomLeft()},
                            {box.bottomLeft(), box.topLeft()}};
    return std::any_of(std::begin(edges), std::end(edges), [&](const QLineF &e) {
        return line.intersects(e, nullptr) == QLineF::BoundedIntersection;
    });
}

} // namespace

int Obstacles::cost(const QRectF &box) const
{
    const int lines_crossed =
        int(std::count_if(lines.begin(), lines.end(), [&](const QLineF &l) { return crosses(box, l); }));
    return 10000 * count_hits(box, labels) + 100 * count_hits(box, markers) + lines_crossed;
}

QRectF place_box(const QList<QRectF> &candidates, const QRectF &bounds, const Obstacles &obstacles)
{
    std::optional<QRectF> best;
    int best_cost = 0;
    for (const QRectF &c : candidates) {
        if (!bounds.contains(c))
            continue;
        const int cost = obstacles.cost(c);
        if (!best || cost < best_cost) {
            best = c;
            best_cost = cost;
        }
    }
    if (best)
        return *best;
    // Needs at least one candidate. The inner max below keeps clamp's limits in order: for bounds
    // 0 to 100 and a width of 120 it gives max(0, -20) = 0, so the box starts at 0 and overhangs
    // the far side.
    QRectF moved = candidates.first();
    moved.moveLeft(
        std::clamp(moved.left(), bounds.left(), std::max(bounds.left(), bounds.right() - moved.width())));
    moved.moveTop(
        std::clamp(moved.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - moved.height())));
    return moved;
}

} // namespace viloris
