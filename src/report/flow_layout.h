#pragma once

// The layout of a protocol's elements onto pages, computed directly: the
// positions of every line, cell, grid line and page that the general text
// document layout gave the same elements, without building a text document.
// The rules are the document layout's own, kept to what protocols use:
// paragraphs with fixed line heights and spaces before them; tables of fixed
// column widths (rounded to whole points, wider where a cell's narrowest
// setting does not fit), cell padding and per-edge grid lines, merged cells,
// bottom or top alignment, rows and their heights rounded to whole points,
// header rows repeated where a table runs onto a further page, rows moved
// down and lines carried over when a page ends; every length added and
// rounded in 1/64 point as the document layout counts.
//
// What the protocols never hold is not modelled: a part whose elements need
// it (a page break inside, two tables in a row, a cell text that would make
// several blocks, a short row) is reported as not supported, and the writer
// then uses the general document layout for the whole protocol.

#include "report/report_document.h"
#include "report/text_shaping.h"

#include <QGlyphRun>
#include <QList>
#include <QRectF>

#include <optional>
#include <variant>

namespace viloris {

// What a page shows, in points from the top-left corner of the printable
// area, in painting order: glyph runs (with their face and size) and black
// rectangles (the grid lines).
using PageItem = std::variant<QGlyphRun, QRectF>;

struct PageContent {
    QList<PageItem> items;
};

class FlowLayout {
public:
    // Lays out `elements`, which hold no page break, from the top of a
    // page. Nothing when they need what this layout does not model.
    static std::optional<FlowLayout> lay_out(const ElementList &elements, TextShaper &shaper);

    // Pages the elements run over (at least one).
    int page_count() const { return page_count_; }

    // The element index of the first table whose rows do not all print on
    // the first page; -1 when there is none.
    qsizetype overflowing_table() const { return overflowing_table_; }

    // Each page's content.
    QList<PageContent> paint() const;

    struct Placed;

private:
    std::shared_ptr<const Placed> placed_;
    int page_count_ = 1;
    qsizetype overflowing_table_ = -1;
};

} // namespace viloris
