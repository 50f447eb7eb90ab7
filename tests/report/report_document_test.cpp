// The pieces of a table that is continued over pages: which rows a piece
// keeps and how its style operations are re-addressed.

#include "report/report_document.h"

#include "report_fixtures.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace viloris {

// Readable failures for the style operations of a piece.
inline void PrintTo(const TableStyleCommand &command, std::ostream *os)
{
    *os << "{op " << int(command.op) << " (" << command.from.column << "," << command.from.row << ")-("
        << command.to.column << "," << command.to.row << ")}";
}

namespace {

using namespace Qt::Literals::StringLiterals;
using test::row_texts;

TableStyleCommand span(int c0, int r0, int c1, int r1)
{
    return {TableStyleOp::Span, {c0, r0}, {c1, r1}, 0, {}, {}};
}
TableStyleCommand grid(int c0, int r0, int c1, int r1)
{
    return {TableStyleOp::Grid, {c0, r0}, {c1, r1}, 0.5, {}, {}};
}
TableStyleCommand font(int c0, int r0, int c1, int r1)
{
    return {TableStyleOp::Font, {c0, r0}, {c1, r1}, 0, u"calibri"_s, {}};
}

// Two header rows and four more: a merge in the header, a grid from the last
// header row to the end, a merge over rows 3 and 4, a face for the last row.
Table sample_table()
{
    Table table;
    for (const QString &label : {u"h0"_s, u"h1"_s, u"r2"_s, u"r3"_s, u"r4"_s, u"r5"_s})
        table.rows.append(TableRow{label, label + u"b"_s});
    table.style = {span(0, 0, 1, 0), grid(0, 1, -1, -1), span(0, 3, 0, 4), font(1, -1, 1, -1)};
    table.column_widths = {100, 50};
    table.repeat_rows = 2;
    return table;
}

struct PartCase {
    const char *name;
    qsizetype first, last;
    QStringList rows; // column 0 of the piece
    QList<TableStyleCommand> style;
};
VILORIS_PRINT_CASE_NAME(PartCase)

class TablePart : public testing::TestWithParam<PartCase> {};

TEST_P(TablePart, KeepsTheHeaderRowsAndReaddressesTheStyle)
{
    const Table whole = sample_table();
    const Table part = table_part(whole, GetParam().first, GetParam().last);

    QStringList rows;
    for (const TableRow &row : part.rows)
        rows.append(row_texts(row).first());
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(part.style, GetParam().style);
    EXPECT_EQ(part.column_widths, whole.column_widths);
    EXPECT_EQ(part.repeat_rows, 2) << "a piece can be cut again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TablePart,
    testing::Values(
        // All rows: the grid is cut in two at the header's end, which gives
        // every cell the same line; -1 becomes the last row's number.
        PartCase{
            "all_rows",
            2,
            6,
            {u"h0"_s, u"h1"_s, u"r2"_s, u"r3"_s, u"r4"_s, u"r5"_s},
            {span(0, 0, 1, 0), grid(0, 1, -1, 1), grid(0, 2, -1, 5), span(0, 3, 0, 4), font(1, 5, 1, 5)}},
        // A continuation: rows 4 and 5 follow the header rows as rows 2 and 3;
        // the merge over rows 3 and 4 keeps only row 4, and the face of the
        // whole table's last row stays with that row.
        PartCase{
            "continuation",
            4,
            6,
            {u"h0"_s, u"h1"_s, u"r4"_s, u"r5"_s},
            {span(0, 0, 1, 0), grid(0, 1, -1, 1), grid(0, 2, -1, 3), span(0, 2, 0, 2), font(1, 3, 1, 3)}},
        // The first rows of a table that goes on: -1 named the whole table's
        // last row, which this piece does not hold, so no row gets its face.
        PartCase{"first_rows",
                 2,
                 4,
                 {u"h0"_s, u"h1"_s, u"r2"_s, u"r3"_s},
                 {span(0, 0, 1, 0), grid(0, 1, -1, 1), grid(0, 2, -1, 3), span(0, 3, 0, 3)}},
        // No row after the header rows: only what addresses them is left.
        PartCase{"header_only", 6, 6, {u"h0"_s, u"h1"_s}, {span(0, 0, 1, 0), grid(0, 1, -1, 1)}}),
    test::CaseName());

} // namespace
} // namespace viloris
