#include "report/document_layout.h"

#include "report/markup_text.h"
#include "report/report_fonts.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>

namespace viloris {

namespace {

// Letter spacing as a percentage of each glyph's advance: 100 adds nothing.
constexpr qreal NO_EXTRA_LETTER_SPACING_PERCENT = 100;

// Font sizes are set in pixels of the document, which are points: a size in
// points would be converted at the screen's resolution and make the layout
// depend on the machine it runs on.
QTextCharFormat text_format(const QString &family, int size, bool italic)
{
    QTextCharFormat format;
    format.setFontFamilies({family});
    format.setProperty(QTextFormat::FontPixelSize, size);
    format.setFontItalic(italic);
    // The family has no bold face; normal weight keeps Qt from faking one.
    format.setFontWeight(QFont::Normal);
    // Light hinting, named rather than left to the system: Linux takes it
    // from fontconfig (whose default it is), Windows would hint fully, and
    // the glyph advances, and with them every line break of the protocol,
    // would differ between the two.
    format.setFontHintingPreference(QFont::PreferVerticalHinting);
    // No ligatures: the PDF maps each glyph back to its characters, and a
    // ligature glyph (the face's "tt", "ti", "ffi") maps to none, so copying
    // or searching a protocol would find "Ma hews" for "Matthews". Qt has no
    // switch for font features before 6.6, but it leaves ligatures out of
    // every text with letter spacing set; spacing of 100 % leaves each
    // advance as it is.
    format.setFontLetterSpacingType(QFont::PercentageSpacing);
    format.setFontLetterSpacing(NO_EXTRA_LETTER_SPACING_PERCENT);
    return format;
}

QTextBlockFormat paragraph_block_format(const ParagraphStyleSpec &look)
{
    QTextBlockFormat format;
    format.setAlignment(look.alignment);
    format.setLineHeight(look.leading, QTextBlockFormat::FixedHeight);
    return format;
}

// Fills the (empty) block under `cursor` with a paragraph.
// `lead` carries what the elements before ask of this one: a page break, a
// space above.
void fill_paragraph(QTextCursor &cursor, const Paragraph &paragraph, const QTextBlockFormat &lead)
{
    const ParagraphStyleSpec look = paragraph_style_spec(paragraph.style);
    QTextBlockFormat format = paragraph_block_format(look);
    format.merge(lead);
    cursor.setBlockFormat(format);
    cursor.mergeBlockCharFormat(text_format(PDFFONTNAME, look.font_size, false));
    for (const MarkupRun &run : read_markup(paragraph.markup))
        cursor.insertText(run.text, text_format(PDFFONTNAME, look.font_size, run.italic));
}

void fill_plain_text(QTextCursor &cursor, const QString &text, const QString &family)
{
    const QTextCharFormat format = text_format(family, PLAIN_CELL_FONT_SIZE, false);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignLeft);
    // 10 on 12, like the header cells' 11 on 12: the face's own line spacing
    // would make a full table of 28 samples run onto a second page.
    block.setLineHeight(PLAIN_CELL_LEADING, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(block);
    cursor.mergeBlockCharFormat(format);
    cursor.insertText(text, format);
}

// What the style operations say about one cell.
struct CellPlan {
    double border = 0;
    QString font = PDFFONTNAME;
    Qt::Alignment alignment = Qt::AlignBottom;
};

struct CellRange {
    int first_row, first_column, last_row, last_column;
};

CellRange resolve(const TableStyleCommand &command, int rows, int columns)
{
    const auto column = [&](int c) { return c < 0 ? columns + c : c; };
    const auto row = [&](int r) { return r < 0 ? rows + r : r; };
    return {row(command.from.row), column(command.from.column), row(command.to.row),
            column(command.to.column)};
}

QTextCharFormat::VerticalAlignment vertical_alignment(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignTop)
        return QTextCharFormat::AlignTop;
    if (alignment & Qt::AlignVCenter)
        return QTextCharFormat::AlignMiddle;
    return QTextCharFormat::AlignBottom;
}

void apply_style(QTextTable &table, QList<QList<CellPlan>> &plan, const TableStyleCommand &command)
{
    const CellRange range = resolve(command, table.rows(), table.columns());
    const bool inside = range.first_row >= 0 && range.last_row < table.rows() && range.first_column >= 0 &&
                        range.last_column < table.columns() && range.first_row <= range.last_row &&
                        range.first_column <= range.last_column;
    Q_ASSERT_X(inside, "apply_style", "a style operation addresses cells outside the table");
    if (!inside)
        return;
    if (command.op == TableStyleOp::Span) {
        table.mergeCells(range.first_row, range.first_column, range.last_row - range.first_row + 1,
                         range.last_column - range.first_column + 1);
        return;
    }
    for (int r = range.first_row; r <= range.last_row; ++r) {
        for (int c = range.first_column; c <= range.last_column; ++c) {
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

// Which edges of a cell carry a grid line. Qt draws the borders of two
// neighbouring cells side by side (with collapsed borders too), which would
// make every inner line twice as wide as the outer ones; so each line is
// given to one cell only: every gridded cell draws its top and left edge,
// and its bottom or right edge only where no gridded cell follows.
struct GridEdges {
    bool top = false, left = false, bottom = false, right = false;
};

GridEdges grid_edges(const QTextTableCell &cell, const QList<QList<CellPlan>> &plan)
{
    const int r = cell.row();
    const int c = cell.column();
    if (plan[r][c].border <= 0)
        return {};
    const int below = r + cell.rowSpan();
    const int after = c + cell.columnSpan();
    const bool gridded_below = below < plan.size() && plan[below][c].border > 0;
    const bool gridded_after = after < plan[r].size() && plan[r][after].border > 0;
    return {true, true, !gridded_below, !gridded_after};
}

QTextTableCellFormat cell_format(const CellPlan &plan, const GridEdges &edges)
{
    QTextTableCellFormat format;
    format.setLeftPadding(CELL_PADDING_LEFT_RIGHT);
    format.setRightPadding(CELL_PADDING_LEFT_RIGHT);
    format.setTopPadding(CELL_PADDING_TOP_BOTTOM);
    format.setBottomPadding(CELL_PADDING_TOP_BOTTOM);
    format.setVerticalAlignment(vertical_alignment(plan.alignment));
    // Only the edges that carry a line get a width, style and colour: an edge
    // without one takes the table's border, which is none. Qt reads a cell's
    // whole format again and again while it lays out and draws a table, and
    // each property it carries makes every one of those reads dearer.
    const QBrush black(Qt::black);
    const auto solid = QTextFrameFormat::BorderStyle_Solid;
    if (edges.top) {
        format.setTopBorder(plan.border);
        format.setTopBorderStyle(solid);
        format.setTopBorderBrush(black);
    }
    if (edges.left) {
        format.setLeftBorder(plan.border);
        format.setLeftBorderStyle(solid);
        format.setLeftBorderBrush(black);
    }
    if (edges.bottom) {
        format.setBottomBorder(plan.border);
        format.setBottomBorderStyle(solid);
        format.setBottomBorderBrush(black);
    }
    if (edges.right) {
        format.setRightBorder(plan.border);
        format.setRightBorderStyle(solid);
        format.setRightBorderBrush(black);
    }
    return format;
}

QTextTableFormat table_format(const Table &table)
{
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    format.setPadding(0);
    format.setAlignment(Qt::AlignLeft);
    format.setHeaderRowCount(table.repeat_rows);
    QList<QTextLength> widths;
    for (double width : table.column_widths)
        widths.append(QTextLength(QTextLength::FixedLength, width));
    format.setColumnWidthConstraints(widths);
    return format;
}

void fill_cells(QTextTable &table, const Table &model, const QList<QList<CellPlan>> &plan)
{
    for (int r = 0; r < table.rows(); ++r) {
        for (int c = 0; c < table.columns(); ++c) {
            QTextTableCell cell = table.cellAt(r, c);
            // A merged cell shows the content of its first position only.
            if (cell.row() != r || cell.column() != c)
                continue;
            // The span of a merged cell is part of its format: keep it.
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            format.merge(cell_format(plan[r][c], grid_edges(cell, plan)));
            cell.setFormat(format);
            if (c >= model.rows[r].size())
                continue;
            QTextCursor cursor = cell.firstCursorPosition();
            const TableCell &content = model.rows[r][c];
            if (const Paragraph *paragraph = std::get_if<Paragraph>(&content))
                fill_paragraph(cursor, *paragraph, {});
            else
                fill_plain_text(cursor, std::get<QString>(content), plan[r][c].font);
        }
    }
}

// Appends elements at the end of the document. The document's first block,
// and the block Qt leaves after every table, are taken up by the next
// paragraph instead of standing empty.
//
// A vertical space becomes a margin of the element after it, or, when a
// table comes before, the bottom margin of that table: Qt's layout drops the
// margins of a block next to a table and gives an empty block there no
// height, but keeps a table's own margins.
//
// Qt also keeps a table's margins on every page it continues the table onto:
// the repeated header rows start the top margin below the top of the page,
// and the rows end the bottom margin above its end. The space under a title
// block is the top margin of its table, which is one reason why lay_out_pages
// (pagination.h) cuts a table that does not fit instead of leaving it to Qt.
// The space stays inside the table's frame all the same: Qt draws a frame
// from a whole-point position, so the same space as an empty block before
// the table would move the table and the footer of every protocol page by a
// fraction of a point.
class DocumentBuilder {
public:
    explicit DocumentBuilder(QTextDocument &document)
        : cursor_(&document)
    {
    }

    void operator()(const Paragraph &paragraph)
    {
        if (!block_free_)
            cursor_.insertBlock();
        block_free_ = false;
        QTextBlockFormat lead;
        if (break_pending_)
            lead.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        if (space_pending_ > 0 && last_table_)
            add_bottom_margin(*last_table_, space_pending_);
        else if (space_pending_ > 0)
            lead.setTopMargin(space_pending_);
        clear_pending();
        fill_paragraph(cursor_, paragraph, lead);
    }

    void operator()(const VerticalSpace &space) { space_pending_ += space.points; }

    void operator()(const Table &model)
    {
        const int rows = int(model.rows.size());
        const int columns = int(model.column_widths.size());
        Q_ASSERT_X(rows > 0 && columns > 0, "DocumentBuilder", "a table has rows and columns");
        QTextTableFormat format = table_format(model);
        if (break_pending_)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        format.setTopMargin(space_pending_);
        clear_pending();
        QTextTable *table = cursor_.insertTable(rows, columns, format);
        QList<QList<CellPlan>> plan(rows, QList<CellPlan>(columns));
        for (const TableStyleCommand &command : model.style)
            apply_style(*table, plan, command);
        fill_cells(*table, model, plan);
        cursor_.movePosition(QTextCursor::End);
        block_free_ = true;
        last_table_ = table;
    }

    // A break ends the page: a space before it has nothing left to push.
    void operator()(const PageBreak &)
    {
        clear_pending();
        break_pending_ = true;
    }

private:
    static void add_bottom_margin(QTextTable &table, double points)
    {
        QTextTableFormat format = table.format();
        format.setBottomMargin(format.bottomMargin() + points);
        table.setFormat(format);
    }

    void clear_pending()
    {
        break_pending_ = false;
        space_pending_ = 0;
        last_table_ = nullptr;
    }

    QTextCursor cursor_;
    bool block_free_ = true;
    bool break_pending_ = false;
    double space_pending_ = 0;
    QTextTable *last_table_ = nullptr;
};

} // namespace

QSizeF protocol_page_body()
{
    // From the millimetres, not from QPageLayout, which rounds margins to
    // whole points and would let the last line run 0.8 pt into the margin.
    return {mm_to_points(210 - 20 - 10), mm_to_points(297 - 10 - 10)};
}

std::unique_ptr<QTextDocument> lay_out_document(const ElementList &elements)
{
    // No layout paint device: with one, Qt scales every length of the
    // formats by the device's resolution over the screen's, so the widths
    // would depend on the screen. Without, lengths and the pixel font sizes
    // are taken as they stand, in points, and the 72 dpi writer prints them
    // one to one.
    auto document = std::make_unique<QTextDocument>();
    // Nobody edits a protocol: an undo history would only record each
    // insertion of the build.
    document->setUndoRedoEnabled(false);
    document->setUseDesignMetrics(true);
    document->setDocumentMargin(0);
    QFont font(PDFFONTNAME);
    font.setPixelSize(PLAIN_CELL_FONT_SIZE);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    font.setLetterSpacing(QFont::PercentageSpacing, NO_EXTRA_LETTER_SPACING_PERCENT);
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setPageSize(protocol_page_body());

    DocumentBuilder builder(*document);
    for (const ReportElement &element : elements)
        std::visit(builder, element);
    // A block's layout would otherwise drop the shaped text once its lines
    // are set, and the PDF engine's paint would shape every text a second
    // time; kept, a protocol is made in about two thirds of the time.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    return document;
}

} // namespace viloris
