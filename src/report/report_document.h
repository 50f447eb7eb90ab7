#pragma once

// A protocol as plain data: the list of elements (paragraphs, vertical
// spaces, tables, page breaks) that is laid out from top to bottom onto A4
// pages. The writers build this list first and hand it to the renderer last,
// so that the content of a protocol can be checked before anything is drawn.
// Lengths are in points (1 pt = 1/72 inch).

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace viloris {

inline constexpr double POINTS_PER_MM = 72.0 / 25.4;
constexpr double mm_to_points(double mm)
{
    return mm * POINTS_PER_MM;
}

// Body is the conclusion's running text (report/conclusion_writer.h); the
// protocols never use it.
enum class ParagraphStyle { Title, HeaderCell, Footer, Body };

// Size, leading and alignment of a paragraph style. Every style is set in the
// report family; none sets colour, indents or space around the paragraph.
struct ParagraphStyleSpec {
    int font_size = 0; // points
    double leading = 0;
    Qt::Alignment alignment;
};
ParagraphStyleSpec paragraph_style_spec(ParagraphStyle style);

// A paragraph whose text is mark-up (see markup_text.h): <i>, <b>, <br />
// and the entities &lt; &gt; &amp; &quot; &apos;.
struct Paragraph {
    QString markup;
    ParagraphStyle style = ParagraphStyle::Title;

    friend bool operator==(const Paragraph &, const Paragraph &) = default;
};

struct VerticalSpace {
    double points = 0;

    friend bool operator==(const VerticalSpace &, const VerticalSpace &) = default;
};

struct PageBreak {
    friend bool operator==(const PageBreak &, const PageBreak &) = default;
};

// A cell holds either a mark-up paragraph or plain text, which is printed
// exactly as it stands.
using TableCell = std::variant<Paragraph, QString>;
using TableRow = QList<TableCell>;

// Cell address (column, row), counted from 0; -1 is the last column or row.
struct CellAddress {
    int column = 0;
    int row = 0;

    friend bool operator==(const CellAddress &, const CellAddress &) = default;
};

enum class TableStyleOp {
    Span,          // merge the range into one cell
    Grid,          // lines of `line_width` around and between all cells of the range
    Font,          // the face `font` for the plain-text cells of the range
    VerticalAlign, // `alignment` (Qt::AlignTop, AlignVCenter, AlignBottom) for the range
};

struct TableStyleCommand {
    TableStyleOp op = TableStyleOp::Span;
    CellAddress from;
    CellAddress to;
    double line_width = 0;
    QString font;
    Qt::Alignment alignment;

    friend bool operator==(const TableStyleCommand &, const TableStyleCommand &) = default;
};

struct Table {
    QList<TableRow> rows;
    QList<TableStyleCommand> style; // applied in order
    QList<double> column_widths;    // points
    int repeat_rows = 0;            // header rows repeated on a continuation page

    friend bool operator==(const Table &, const Table &) = default;
};

// The header rows of `table` (its first `repeat_rows` rows) followed by its
// rows `first` to `last` - 1: the piece of a table that goes on one page when
// the table is continued over several. The style operations are re-addressed
// to the piece: each is resolved against the whole table (-1 is the whole
// table's last row), cut to the rows the piece keeps and renumbered, so that
// every kept cell gets exactly the settings it had in the whole table. A merge
// that reaches from the header rows into the other rows, or across `first` or
// `last`, is cut into the parts that the piece keeps.
// Expects repeat_rows <= first <= last <= rows.size().
Table table_part(const Table &table, qsizetype first, qsizetype last);

using ReportElement = std::variant<Paragraph, VerticalSpace, Table, PageBreak>;
using ElementList = QList<ReportElement>;

} // namespace viloris
