#pragma once

// Where the labels of a plot scene go: among candidate boxes, the one that
// covers the least of what is already there.

#include <QLineF>
#include <QList>
#include <QRectF>

namespace viloris {

// What a label must keep clear of, worst first: other labels (text over
// text cannot be read), markers (a hidden point is a lost result), lines.
struct Obstacles {
    QList<QRectF> labels;
    QList<QRectF> markers;
    QList<QLineF> lines;

    // 10000 for each label the box overlaps, 100 for each marker, 1 for
    // each line it crosses.
    int cost(const QRectF &box) const;
};

// The cheapest candidate inside `bounds`, the earliest of equals. When none
// fits (a canvas below the smallest size, a very large font), the first
// candidate moved inside as far as it goes.
QRectF place_box(const QList<QRectF> &candidates, const QRectF &bounds, const Obstacles &obstacles);

} // namespace viloris
