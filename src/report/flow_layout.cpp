#include "report/flow_layout.h"

#include "report/document_layout.h"
#include "report/report_fonts.h"

#include <cmath>

namespace viloris {

namespace {

// Division as the text layout divides lengths: rounded to the nearest
// 1/64 point.
Fixed divide(Fixed a, Fixed b)
{
    if (b.value == 0)
        return {0x7FFFFFFF};
    qint64 x = a.value;
    qint64 y = b.value;
    bool negative = false;
    if (x < 0) {
        x = -x;
        negative = true;
    }
    if (y < 0) {
        y = -y;
        negative = !negative;
    }
    const int result = int(((x << 6) + (y >> 1)) / y);
    return {negative ? -result : result};
}

int page_of(Fixed y, Fixed page_height)
{
    return divide(y, page_height).truncate();
}

Fixed pages(int count, Fixed page_height)
{
    return page_height * count;
}

// The page a flow is laid out on: where its current page ends, and how far
// the page's top and bottom are kept free for it.
struct PageState {
    Fixed page_height;
    Fixed frame_y; // absolute position of the flow's origin
    Fixed y;       // relative to the flow's origin
    Fixed page_bottom;
    Fixed page_top_margin;
    Fixed page_bottom_margin;

    Fixed absolute_y() const { return frame_y + y; }
    Fixed content_height() const { return page_height - page_bottom_margin - page_top_margin; }
    void new_page()
    {
        page_bottom += page_height;
        y = std::max(y, page_bottom - page_height + page_bottom_margin + page_top_margin - frame_y);
    }
};

// A block of text placed in its flow: its top (where the flow stood when it
// began) and, for each line, where the flow stood when the line was set.
struct PlacedBlock {
    const ShapedBlock *shaped = nullptr;
    Fixed top;
    QList<Fixed> line_y; // relative to `top`
    Fixed height_used;   // the flow's advance over the block
};

// The line's top edge relative to where it was set: a fixed line height puts
// the baseline four fifths down the line, whatever the face's own ascent.
Fixed line_adjustment(const ShapedLine &line, Fixed line_height)
{
    return line.ascent + (line.leading.value > 0 ? line.leading : Fixed{}) - (line_height * 4) / 5;
}

// Sets the lines of `shaped` from the flow's current position, each of
// `line_height`, moving a line that would cross the end of the page to the
// next page.
PlacedBlock place_block(const ShapedBlock &shaped, Fixed line_height, PageState &flow)
{
    PlacedBlock placed{&shaped, flow.y, {}, {}};
    Fixed bottom;
    for (qsizetype i = 0; i < shaped.lines.size(); ++i) {
        while (flow.page_height.value > 0 && flow.absolute_y() + line_height > flow.page_bottom &&
               flow.content_height() >= line_height)
            flow.new_page();
        placed.line_y.append(flow.y - placed.top);
        bottom = flow.y + line_height;
        flow.y += line_height;
    }
    flow.y = std::max(flow.y, bottom);
    placed.height_used = flow.y - placed.top;
    return placed;
}

Fixed line_top(const PlacedBlock &block, qsizetype line, Fixed line_height)
{
    return block.top + block.line_y[line] - line_adjustment(block.shaped->lines[line], line_height);
}

struct Edges {
    double top = 0, left = 0, bottom = 0, right = 0;
};

struct Cell {
    int row = 0, column = 0, row_span = 1, column_span = 1;
    TextBlock text;
    Fixed line_height;
    Qt::Alignment alignment = Qt::AlignBottom;
    Edges edges;
    Fixed pad_top, pad_bottom, pad_left, pad_right; // padding and the cell's own grid line
    Fixed pad_top_without_border;
    PlacedBlock block;
    Fixed content_height;
    Fixed vertical_offset;
};

struct PlacedTable {
    qsizetype element = 0;
    Fixed y; // position in the root flow, not rounded
    Fixed top_margin, bottom_margin;
    int repeat_rows = 0;
    int header_rows = 0;
    int rows = 0, columns = 0;
    QList<double> fixed_widths;
    QList<Fixed> widths, column_positions, heights, row_positions;
    QList<Cell> cells;        // the first position of each cell, row by row
    QList<QList<int>> origin; // [row][column]: index into `cells`
    Fixed header_height;
    Fixed height; // rows and bottom margin

    const Cell &cell_at(int row, int column) const { return cells[origin[row][column]]; }
    Fixed cell_width(int column, int span) const
    {
        return column_positions[column + span - 1] + widths[column + span - 1] - column_positions[column];
    }
};

struct RootBlock {
    PlacedBlock block;
    Fixed line_height;
};

// An element list as the document builder turned it into blocks and tables:
// a space becomes the top margin of the paragraph after it or, after a
// table, that table's bottom margin; the first block of a flow keeps no
// margin above it.
struct FlowItem {
    qsizetype element = 0;
    const Paragraph *paragraph = nullptr;
    const Table *table = nullptr;
    double top_margin = 0;
    double bottom_margin = 0;
};

std::optional<QList<FlowItem>> flow_items(const ElementList &elements)
{
    QList<FlowItem> items;
    double pending = 0;
    qsizetype last_table = -1; // index into items
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const ReportElement &element = elements[i];
        if (const auto *space = std::get_if<VerticalSpace>(&element)) {
            pending += space->points;
        } else if (const auto *paragraph = std::get_if<Paragraph>(&element)) {
            FlowItem item{i, paragraph, nullptr, 0, 0};
            if (pending > 0 && last_table >= 0)
                items[last_table].bottom_margin += pending;
            else if (pending > 0)
                item.top_margin = pending;
            items.append(item);
            pending = 0;
            last_table = -1;
        } else if (const auto *table = std::get_if<Table>(&element)) {
            // Two tables in a row have an empty block between them, which
            // protocols never hold.
            if (!items.isEmpty() && items.last().table)
                return std::nullopt;
            items.append({i, nullptr, table, pending, 0});
            pending = 0;
            last_table = items.size() - 1;
        } else {
            return std::nullopt; // a page break: parts hold none
        }
    }
    return items;
}

struct CellPlan {
    double border = 0;
    QString font = PDFFONTNAME;
    Qt::Alignment alignment = Qt::AlignBottom;
};

struct Range {
    int first_row, first_column, last_row, last_column;
};

std::optional<Range> resolve(const TableStyleCommand &command, int rows, int columns)
{
    const auto column = [&](int c) { return c < 0 ? columns + c : c; };
    const auto row = [&](int r) { return r < 0 ? rows + r : r; };
    const Range range{row(command.from.row), column(command.from.column), row(command.to.row),
                      column(command.to.column)};
    if (range.first_row < 0 || range.last_row >= rows || range.first_column < 0 ||
        range.last_column >= columns || range.first_row > range.last_row ||
        range.first_column > range.last_column)
        return std::nullopt;
    return range;
}

// The cells of `model` with their spans, grid lines, alignment and texts.
std::optional<PlacedTable> table_cells(const Table &model, TextShaper &shaper)
{
    PlacedTable table;
    table.rows = int(model.rows.size());
    table.columns = int(model.column_widths.size());
    if (table.rows == 0 || table.columns == 0)
        return std::nullopt;
    for (const TableRow &row : model.rows) {
        if (row.size() != table.columns)
            return std::nullopt;
    }
    QList<QList<CellPlan>> plan(table.rows, QList<CellPlan>(table.columns));
    // Origin of each position: (row, column) of the cell it belongs to.
    QList<QList<std::pair<int, int>>> owner(table.rows, QList<std::pair<int, int>>(table.columns));
    QList<QList<std::pair<int, int>>> span(table.rows, QList<std::pair<int, int>>(table.columns, {1, 1}));
    for (int r = 0; r < table.rows; ++r) {
        for (int c = 0; c < table.columns; ++c)
            owner[r][c] = {r, c};
    }
    for (const TableStyleCommand &command : model.style) {
        const auto range = resolve(command, table.rows, table.columns);
        if (!range)
            return std::nullopt;
        if (command.op == TableStyleOp::Span) {
            for (int r = range->first_row; r <= range->last_row; ++r) {
                for (int c = range->first_column; c <= range->last_column; ++c) {
                    const auto [orow, ocol] = owner[r][c];
                    if (orow != r || ocol != c || span[r][c] != std::pair{1, 1})
                        return std::nullopt; // merges that overlap: never in a protocol
                }
            }
            for (int r = range->first_row; r <= range->last_row; ++r) {
                for (int c = range->first_column; c <= range->last_column; ++c)
                    owner[r][c] = {range->first_row, range->first_column};
            }
            span[range->first_row][range->first_column] = {range->last_row - range->first_row + 1,
                                                           range->last_column - range->first_column + 1};
            continue;
        }
        for (int r = range->first_row; r <= range->last_row; ++r) {
            for (int c = range->first_column; c <= range->last_column; ++c) {
                CellPlan &cell = plan[r][c];
                if (command.op == TableStyleOp::Grid)
                    cell.border = command.line_width;
                else if (command.op == TableStyleOp::Font)
                    cell.font = command.font;
                else
                    cell.alignment = command.alignment;
            }
        }
    }

    const auto padding = [](double value) { return Fixed::from_real(value); };
    table.origin = QList<QList<int>>(table.rows, QList<int>(table.columns, -1));
    for (int r = 0; r < table.rows; ++r) {
        for (int c = 0; c < table.columns; ++c) {
            const auto [orow, ocol] = owner[r][c];
            if (orow != r || ocol != c) {
                table.origin[r][c] = table.origin[orow][ocol];
                continue;
            }
            Cell cell;
            cell.row = r;
            cell.column = c;
            cell.row_span = span[r][c].first;
            cell.column_span = span[r][c].second;
            const CellPlan &look = plan[r][c];
            cell.alignment = look.alignment;
            // Each grid line belongs to one cell: a gridded cell draws its
            // top and left edge, and its bottom or right edge only where no
            // gridded cell follows.
            if (look.border > 0) {
                const int below = r + cell.row_span;
                const int after = c + cell.column_span;
                cell.edges.top = look.border;
                cell.edges.left = look.border;
                if (below >= table.rows || plan[below][c].border <= 0)
                    cell.edges.bottom = look.border;
                if (after >= table.columns || plan[r][after].border <= 0)
                    cell.edges.right = look.border;
            }
            cell.pad_top_without_border = padding(CELL_PADDING_TOP_BOTTOM);
            cell.pad_top = padding(CELL_PADDING_TOP_BOTTOM) + Fixed::from_real(cell.edges.top);
            cell.pad_bottom = padding(CELL_PADDING_TOP_BOTTOM) + Fixed::from_real(cell.edges.bottom);
            cell.pad_left = padding(CELL_PADDING_LEFT_RIGHT) + Fixed::from_real(cell.edges.left);
            cell.pad_right = padding(CELL_PADDING_LEFT_RIGHT) + Fixed::from_real(cell.edges.right);
            const TableCell &content = model.rows[r][c];
            if (const auto *paragraph = std::get_if<Paragraph>(&content)) {
                cell.text = shaper.paragraph_block(*paragraph);
                cell.line_height = Fixed::from_real(paragraph_style_spec(paragraph->style).leading);
            } else {
                if (look.font != PDFFONTNAME)
                    return std::nullopt;
                cell.text = plain_text_block(std::get<QString>(content), PLAIN_CELL_FONT_SIZE);
                cell.line_height = Fixed::from_real(PLAIN_CELL_LEADING);
            }
            if (splits_into_blocks(cell.text.text))
                return std::nullopt;
            table.origin[r][c] = int(table.cells.size());
            table.cells.append(cell);
        }
    }
    table.fixed_widths = model.column_widths;
    table.repeat_rows = model.repeat_rows;
    table.header_rows = std::min(model.repeat_rows, table.rows - 1);
    return table;
}

class Layouter {
public:
    Layouter(TextShaper &shaper, Fixed page_width, Fixed page_height)
        : shaper_(shaper)
        , page_width_(page_width)
        , page_height_(page_height)
    {
    }

    // Column widths: the given widths, each widened to the narrowest width
    // its cells can be set in, rounded to whole points with the rounding
    // error carried to the next column. When the widened table would not
    // fit the page, the cells may break their words anywhere and the given
    // widths hold (no single character is wider than a protocol column).
    void fix_columns(PlacedTable &table)
    {
        QList<Fixed> widths;
        for (double width : table.fixed_widths)
            widths.append(Fixed::from_real(width));
        table.widths = round_widths(widths);
        position_columns(table);
        QList<Fixed> minimum(table.columns, Fixed::from_int(1));
        for (int c = 0; c < table.columns; ++c) {
            for (int r = 0; r < table.rows; ++r) {
                const Cell &cell = table.cell_at(r, c);
                if (cell.column_span > 1 && cell.column != c)
                    continue;
                const Fixed padding = cell.pad_left + cell.pad_right;
                Fixed spread = minimum_width(table, cell) + padding;
                for (int n = 0; n < cell.column_span; ++n) {
                    const int column = c + n;
                    const Fixed share = spread / (cell.column_span - n);
                    minimum[column] = std::max(minimum[column], share).ceil();
                    spread -= minimum[column];
                    if (spread.value <= 0)
                        break;
                }
            }
        }
        bool widened = false;
        for (int c = 0; c < table.columns; ++c) {
            if (minimum[c] > widths[c]) {
                widths[c] = minimum[c];
                widened = true;
            }
        }
        if (!widened)
            return;
        const QList<Fixed> rounded = round_widths(widths);
        Fixed total;
        for (Fixed width : rounded)
            total += width;
        if (total > page_width_)
            return;
        table.widths = rounded;
        position_columns(table);
    }

    void lay_out_table(PlacedTable &table, Fixed absolute_y)
    {
        const Fixed effective_bottom_margin =
            table.top_margin; // the document layout counts the top margin here
        Fixed effective_top_margin = table.top_margin;
        const Fixed original_top_margin = effective_top_margin;
        table.heights = QList<Fixed>(table.rows);
        table.row_positions = QList<Fixed>(table.rows);
        table.row_positions[0] = table.top_margin;
        QList<Fixed> cell_heights;
        QList<Fixed> to_distribute(table.columns);
        bool row_spans = false;
        bool dropped_table = false;
        table.header_height = {};
        const Fixed ph = page_height_;

        for (int r = 0; r < table.rows; ++r) {
            if (r > 0)
                table.row_positions[r] = table.row_positions[r - 1] + table.heights[r - 1];
            const int table_start_page = page_of(absolute_y, ph);
            const int current_page = page_of(table.row_positions[r] + absolute_y, ph);
            const Fixed page_bottom = pages(current_page + 1, ph) - effective_bottom_margin - absolute_y;
            const Fixed page_top = pages(current_page, ph) + effective_top_margin - absolute_y;
            const Fixed next_page_top = page_top + ph;
            if (table.row_positions[r] > page_bottom)
                table.row_positions[r] = next_page_top;
            else if (table.row_positions[r] < page_top)
                table.row_positions[r] = page_top;

            bool drop_row = true;
            const qsizetype cells_before_row = cell_heights.size();
            Fixed drop_distance;
            for (;;) {
                const int row_start_page = page_of(table.row_positions[r] + absolute_y, ph);
                if (r <= table.header_rows && row_start_page > table_start_page && !dropped_table) {
                    // The header rows, or the first row after them, would
                    // start on the next page: the whole table moves there.
                    table.row_positions[0] = next_page_top;
                    cell_heights.clear();
                    effective_top_margin = original_top_margin;
                    dropped_table = true;
                    r = -1;
                    break;
                }
                int row_cells = 0;
                for (int c = 0; c < table.columns; ++c) {
                    Cell &cell = table.cells[table.origin[r][c]];
                    if (cell.column_span > 1 && cell.column != c)
                        continue;
                    if (cell.row_span > 1) {
                        row_spans = true;
                        if (cell.row != r) {
                            // The last row of a merged cell takes what is left.
                            if (cell.row + cell.row_span - 1 == r)
                                table.heights[r] =
                                    std::max(table.heights[r], to_distribute[c] - drop_distance).round();
                            continue;
                        }
                    }
                    ++row_cells;
                    const Fixed width =
                        table.cell_width(c, cell.column_span) - cell.pad_left - cell.pad_right;
                    lay_out_cell(table, cell, width, absolute_y, effective_top_margin,
                                 effective_bottom_margin);
                    const Fixed height = (cell.content_height + cell.pad_bottom + cell.pad_top).round();
                    if (cell.row_span > 1)
                        to_distribute[c] = height + drop_distance;
                    else
                        table.heights[r] = std::max(table.heights[r], height);
                    cell_heights.append(cell.content_height);
                    const Fixed first_line =
                        table.row_positions[r] + cell.pad_top + line_top(cell.block, 0, cell.line_height);
                    if (first_line < page_bottom)
                        drop_row = false;
                }
                if (row_cells > 0 && drop_row) {
                    // No cell of the row starts on this page: the row moves
                    // to the next, and the row before it reaches the end of
                    // the page.
                    drop_distance = next_page_top - table.row_positions[r];
                    table.row_positions[r] = next_page_top;
                    table.heights[r] = {};
                    drop_row = false;
                    cell_heights.resize(cells_before_row);
                    if (r > table.header_rows)
                        table.heights[r - 1] = page_bottom - table.row_positions[r - 1];
                    continue;
                }
                break;
            }
            if (r < 0)
                continue;
            if (row_spans) {
                for (int c = 0; c < table.columns; ++c)
                    to_distribute[c] = std::max(to_distribute[c] - table.heights[r] - drop_distance, Fixed{});
            }
            if (r == table.header_rows - 1) {
                table.header_height = table.row_positions[r] + table.heights[r] - table.row_positions[0];
                table.header_height -= table.header_height * divide(table.header_height, ph).truncate();
                effective_top_margin += table.header_height;
            }
        }

        qsizetype index = 0;
        for (Cell &cell : table.cells) {
            const int last = cell.row + cell.row_span - 1;
            const Fixed available =
                table.row_positions[last] + table.heights[last] - table.row_positions[cell.row];
            const Fixed height = cell_heights.value(index++) + cell.pad_top + cell.pad_bottom;
            cell.vertical_offset = {};
            if (cell.alignment & Qt::AlignVCenter)
                cell.vertical_offset = (available - height) / 2;
            else if (cell.alignment & Qt::AlignBottom)
                cell.vertical_offset = available - height;
        }
        table.height =
            table.row_positions[table.rows - 1] + table.heights[table.rows - 1] + table.bottom_margin;
    }

    Fixed page_height() const { return page_height_; }
    Fixed page_width() const { return page_width_; }
    TextShaper &shaper() { return shaper_; }

private:
    static QList<Fixed> round_widths(const QList<Fixed> &widths)
    {
        QList<Fixed> rounded;
        Fixed error;
        for (Fixed width : widths) {
            rounded.append((width - error).round());
            error = rounded.last() - width;
        }
        return rounded;
    }

    static void position_columns(PlacedTable &table)
    {
        table.column_positions = QList<Fixed>(table.columns);
        for (int c = 1; c < table.columns; ++c)
            table.column_positions[c] = table.column_positions[c - 1] + table.widths[c - 1];
    }

    // The narrowest width of a cell's text. A text set in one line within
    // its own column needs no more than that column, so only texts that
    // wrap and merged cells are measured.
    Fixed minimum_width(const PlacedTable &table, const Cell &cell)
    {
        if (cell.column_span == 1) {
            const Fixed width = table.widths[cell.column] - cell.pad_left - cell.pad_right;
            const ShapedBlock &shaped = shaper_.shape(cell.text, width);
            if (shaped.lines.size() == 1 && shaped.natural_width <= width)
                return {};
        }
        return shaper_.minimum_width(cell.text);
    }

    void lay_out_cell(const PlacedTable &table, Cell &cell, Fixed width, Fixed absolute_y,
                      Fixed effective_top_margin, Fixed effective_bottom_margin)
    {
        PageState flow;
        flow.page_height = page_height_;
        flow.frame_y = absolute_y + table.row_positions[cell.row] + cell.pad_top;
        flow.y = {};
        const int current_page = page_of(flow.absolute_y(), page_height_);
        flow.page_top_margin = effective_top_margin + cell.pad_top_without_border;
        flow.page_bottom_margin = effective_bottom_margin + cell.pad_bottom;
        flow.page_bottom = pages(current_page + 1, page_height_) - flow.page_bottom_margin;
        const Fixed page_top = pages(current_page, page_height_) + flow.page_top_margin - flow.frame_y;
        flow.y = std::max(flow.y, page_top);
        cell.block = place_block(shaper_.shape(cell.text, width), cell.line_height, flow);
        cell.content_height = flow.y;
    }

    TextShaper &shaper_;
    Fixed page_width_;
    Fixed page_height_;
};

} // namespace

struct FlowLayout::Placed {
    Fixed page_height;
    double page_height_real = 0;
    QList<std::variant<RootBlock, PlacedTable>> items;
};

std::optional<FlowLayout> FlowLayout::lay_out(const ElementList &elements, TextShaper &shaper)
{
    const std::optional<QList<FlowItem>> items = flow_items(elements);
    if (!items)
        return std::nullopt;
    const QSizeF body = protocol_page_body();
    auto placed = std::make_shared<Placed>();
    placed->page_height = Fixed::from_real(body.height());
    placed->page_height_real = body.height();
    Layouter layouter(shaper, Fixed::from_real(body.width()), placed->page_height);

    PageState flow;
    flow.page_height = placed->page_height;
    flow.page_bottom = flow.page_height;
    bool block_before = false;
    for (const FlowItem &item : *items) {
        if (item.paragraph) {
            const TextBlock text = shaper.paragraph_block(*item.paragraph);
            if (splits_into_blocks(text.text))
                return std::nullopt;
            if (block_before)
                flow.y += Fixed::from_real(std::max(item.top_margin, 0.0));
            const Fixed line_height = Fixed::from_real(paragraph_style_spec(item.paragraph->style).leading);
            const ShapedBlock &shaped = shaper.shape(text, layouter.page_width());
            placed->items.append(RootBlock{place_block(shaped, line_height, flow), line_height});
            block_before = true;
            continue;
        }
        std::optional<PlacedTable> table = table_cells(*item.table, shaper);
        if (!table)
            return std::nullopt;
        table->element = item.element;
        table->top_margin = Fixed::from_real(item.top_margin).round();
        table->bottom_margin = Fixed::from_real(item.bottom_margin).round();
        layouter.fix_columns(*table);
        table->y = flow.y;
        layouter.lay_out_table(*table, table->y);
        // A table whose first row would start on the next page moves there
        // whole.
        if (table->row_positions[0] + table->y > flow.page_bottom) {
            flow.new_page();
            table->y = flow.y;
            layouter.lay_out_table(*table, table->y);
        }
        flow.y += table->height;
        flow.page_bottom = pages(page_of(flow.absolute_y(), flow.page_height) + 1, flow.page_height);
        placed->items.append(std::move(*table));
        block_before = false;
    }

    FlowLayout layout;
    layout.page_count_ = std::max(1, int(std::ceil(flow.y.to_real() / body.height())));
    for (const auto &item : placed->items) {
        const auto *table = std::get_if<PlacedTable>(&item);
        if (!table || layout.overflowing_table_ >= 0)
            continue;
        // Whether the last line of each cell of the last row ends within the
        // first page, the whole line box counted.
        const int last = table->rows - 1;
        for (int c = 0; c < table->columns; ++c) {
            const Cell &cell = table->cell_at(last, c);
            const qsizetype line = cell.block.shaped->lines.size() - 1;
            const Fixed bottom = table->y + table->row_positions[cell.row] + cell.vertical_offset +
                                 cell.pad_top + line_top(cell.block, line, cell.line_height) +
                                 cell.block.shaped->lines[line].height();
            if (bottom.to_real() > body.height()) {
                layout.overflowing_table_ = table->element;
                break;
            }
        }
    }
    layout.placed_ = std::move(placed);
    return layout;
}

namespace {

class Painter {
public:
    Painter(double page_height, Fixed page_height_fixed, int page_count)
        : page_height_(page_height)
        , page_height_fixed_(page_height_fixed)
        , pages_(page_count)
    {
    }

    // The lines of `block` whose text starts at `origin`, each on the page
    // it was set on.
    void lines(const PlacedBlock &block, Fixed line_height, QPointF origin, Fixed layout_y)
    {
        for (qsizetype i = 0; i < block.shaped->lines.size(); ++i) {
            const ShapedLine &line = block.shaped->lines[i];
            const int page = page_of(layout_y + block.top + block.line_y[i], page_height_fixed_);
            const double top = origin.y() + line_top(block, i, line_height).to_real() - page * page_height_;
            for (const QGlyphRun &run : line.runs) {
                QGlyphRun placed = run;
                QList<QPointF> positions = run.positions();
                for (QPointF &position : positions)
                    position += QPointF(origin.x(), top);
                placed.setPositions(positions);
                add(page, placed);
            }
        }
    }

    void rect(int page, const QRectF &rect) { add(page, rect); }

    QList<PageContent> pages() && { return std::move(pages_); }
    double page_height() const { return page_height_; }

private:
    void add(int page, PageItem item)
    {
        if (page >= 0 && page < pages_.size())
            pages_[page].items.append(std::move(item));
    }

    double page_height_;
    Fixed page_height_fixed_;
    QList<PageContent> pages_;
};

enum class Edge { Top, Right, Bottom, Left };

bool vertical(Edge edge)
{
    return edge == Edge::Right || edge == Edge::Left;
}

double edge_width(const Cell &cell, Edge edge)
{
    switch (edge) {
    case Edge::Top:
        return cell.edges.top;
    case Edge::Right:
        return cell.edges.right;
    case Edge::Bottom:
        return cell.edges.bottom;
    case Edge::Left:
        return cell.edges.left;
    }
    return 0;
}

// How far the end of a grid line is drawn back from the corner of its cell:
// where the cell's line across it is as wide or wider, that line owns the
// corner. Equal lines give the corner to the vertical one.
double anchor_offset(const Cell &cell, Edge edge, Edge across)
{
    const double width = edge_width(cell, edge);
    const double other = edge_width(cell, across);
    if (other <= 0)
        return 0;
    const bool other_wins = other > width || (other == width && !vertical(edge) && vertical(across));
    return other_wins ? other : 0;
}

// The grid lines of `cell` within `rect` (the part of the cell on one page):
// its top line where the cell starts on the page, its bottom line where it
// ends there, its side lines over the whole part.
void cell_grid(Painter &painter, int page, const Cell &cell, const QRectF &rect, bool starts, bool ends)
{
    const double top = edge_width(cell, Edge::Top);
    const double bottom = edge_width(cell, Edge::Bottom);
    const double left = edge_width(cell, Edge::Left);
    const double right = edge_width(cell, Edge::Right);
    const auto fill = [&](double x1, double y1, double x2, double y2) {
        painter.rect(page, QRectF(QPointF(x1, y1), QPointF(x2, y2)));
    };
    if (starts && top > 0) {
        const double x1 = rect.left() + std::floor(anchor_offset(cell, Edge::Top, Edge::Left));
        const double x2 = rect.right() - std::ceil(anchor_offset(cell, Edge::Top, Edge::Right));
        fill(x1, rect.top(), x2, rect.top() + top);
    }
    const double side_top = starts ? std::floor(anchor_offset(cell, Edge::Left, Edge::Top)) : 0;
    const double side_bottom = ends ? std::ceil(anchor_offset(cell, Edge::Left, Edge::Bottom)) : 0;
    if (left > 0)
        fill(rect.left(), rect.top() + side_top, rect.left() + left, rect.bottom() - side_bottom);
    if (right > 0) {
        const double right_top = starts ? std::floor(anchor_offset(cell, Edge::Right, Edge::Top)) : 0;
        const double right_bottom = ends ? std::ceil(anchor_offset(cell, Edge::Right, Edge::Bottom)) : 0;
        fill(rect.right() - right, rect.top() + right_top, rect.right(), rect.bottom() - right_bottom);
    }
    if (ends && bottom > 0) {
        const double x1 = rect.left() + std::floor(anchor_offset(cell, Edge::Bottom, Edge::Left));
        const double x2 = rect.right() - std::ceil(anchor_offset(cell, Edge::Bottom, Edge::Right));
        fill(x1, rect.bottom() - bottom, x2, rect.bottom());
    }
}

QRectF whole_points(const QRectF &rect)
{
    return QRectF(rect.toRect());
}

} // namespace

QList<PageContent> FlowLayout::paint() const
{
    const Placed &placed = *placed_;
    const double ph = placed.page_height_real;
    Painter painter(ph, placed.page_height, page_count_);
    for (const auto &item : placed.items) {
        if (const auto *block = std::get_if<RootBlock>(&item)) {
            painter.lines(block->block, block->line_height, QPointF(0, 0), Fixed{});
            continue;
        }
        const PlacedTable &table = std::get<PlacedTable>(item);
        // A table is drawn from a whole-point position.
        const QPoint offset = QPointF(0, table.y.to_real()).toPoint();
        const Fixed ph_fixed = placed.page_height;
        const int start_page = page_of(table.y, ph_fixed);
        const int end_page = page_of(table.y + table.height, ph_fixed);
        const Fixed top_after_break = table.top_margin;

        const auto cell_rect = [&](const Cell &cell, double dy) {
            const int last_row = cell.row + cell.row_span - 1;
            return QRectF(
                offset.x() + table.column_positions[cell.column].to_real(),
                dy + table.row_positions[cell.row].to_real(),
                table.cell_width(cell.column, cell.column_span).to_real(),
                (table.row_positions[last_row] + table.heights[last_row] - table.row_positions[cell.row])
                    .to_real());
        };
        const auto draw_cell = [&](const Cell &cell, double dy, Fixed layout_dy, int only_page) {
            const QRectF rect = cell_rect(cell, dy);
            // The grid lines, on every page the cell reaches.
            Fixed top_margin = top_after_break;
            if (table.header_rows > 0 && cell.row >= table.header_rows)
                top_margin += table.header_height;
            const double bottom_margin = table.top_margin.to_real();
            const int top_page = int(rect.top() / ph);
            const int bottom_page = int(rect.bottom() / ph);
            for (int page = top_page; page <= bottom_page; ++page) {
                if (only_page >= 0 && page != only_page)
                    continue;
                QRectF clipped = whole_points(rect);
                if (top_page != bottom_page) {
                    clipped.setTop(std::max(clipped.top(), page * ph + top_margin.to_real()));
                    clipped.setBottom(std::min(clipped.bottom(), (page + 1) * ph - bottom_margin));
                    if (clipped.bottom() <= clipped.top())
                        continue;
                }
                cell_grid(painter, page, cell, clipped.translated(0, -page * ph), page == top_page,
                          page == bottom_page);
            }
            const QPointF origin(rect.left() + cell.pad_left.to_real(),
                                 rect.top() + (cell.pad_top + cell.vertical_offset).to_real());
            painter.lines(cell.block, cell.line_height, origin,
                          layout_dy + table.row_positions[cell.row] + cell.pad_top + cell.vertical_offset);
        };

        // The header rows again at the top of each further page the table
        // reaches.
        for (int page = start_page + 1; page <= end_page; ++page) {
            const Fixed page_top = pages(page, ph_fixed) + table.top_margin;
            const double header_offset = (page_top - table.row_positions[0]).to_real();
            for (const Cell &cell : table.cells) {
                if (cell.row < table.header_rows)
                    draw_cell(cell, header_offset, page_top - table.row_positions[0], page);
            }
        }
        for (const Cell &cell : table.cells)
            draw_cell(cell, offset.y(), table.y, -1);
    }
    return std::move(painter).pages();
}

} // namespace viloris
