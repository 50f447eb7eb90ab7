#include "report/document_layout.h"

#include "report/markup_text.h"
#include "report/report_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <utility>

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

// Qt breaks a word that is wider than its line in a time that grows with the
// square of the word's length: for each line, QTextLine (in the wrap mode
// WrapAtWordBoundaryOrAnywhere) first measures all the rest of the word up to
// its next break opportunity, finds it too wide and only then fills the line
// anywhere. A name of 400,000 characters without a space took 93 s. So a
// text with a word longer than this is held back while the document is
// built, and put in afterwards with the word already broken where Qt would
// break it (see with_long_words_broken). Shorter words, among them every
// name a laboratory uses, are left to Qt as they are; a word this long is
// wider than any column, so Qt starts it on a line of its own, as its pieces
// are laid out.
constexpr qsizetype LONG_WORD = 1000;

} // namespace

bool has_long_word(const QString &text)
{
    if (text.size() <= LONG_WORD)
        return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype to = breaks.toNextBoundary(); to > 0; to = breaks.toNextBoundary()) {
        if (to - from > LONG_WORD)
            return true;
        from = to;
    }
    return false;
}

namespace {

// Where the word's lines after the first start when it is laid out alone at
// `width` in `font`, broken anywhere: Qt's own second pass over a word that
// does not fit, made once for the whole word.
QList<qsizetype> line_starts_of_word(const QString &word, const QFont &font, qreal width)
{
    QTextLayout layout(word, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    QList<qsizetype> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (line.textStart() > 0)
            starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

// `text` with each of its words longer than LONG_WORD cut into the lines it
// takes at `width` in `font`, a line separator (U+2028) before each line but
// the first; the rest of the text as it is. Qt then finds each piece ended
// and lays it out in one pass.
QString with_long_words_broken(const QString &text, const QFont &font, qreal width)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QString broken;
    qsizetype from = 0;
    for (qsizetype to = breaks.toNextBoundary(); to > 0; to = breaks.toNextBoundary()) {
        const QStringView word = QStringView(text).mid(from, to - from);
        from = to;
        if (word.size() <= LONG_WORD) {
            broken += word;
            continue;
        }
        // The spaces after a word belong to its break; they end its last piece.
        qsizetype letters = word.size();
        while (letters > 0 && word[letters - 1].isSpace())
            --letters;
        qsizetype piece = 0;
        for (const qsizetype start : line_starts_of_word(word.left(letters).toString(), font, width)) {
            broken += word.mid(piece, start - piece);
            broken += QChar(QChar::LineSeparator);
            piece = start;
        }
        broken += word.mid(piece);
    }
    return broken;
}

// A text held back for its long word, and the empty block it goes into.
struct HeldText {
    QTextCursor at;
    QList<std::pair<QString, QTextCharFormat>> runs;
};
using HeldTexts = QList<HeldText>;

// Inserts the runs at `cursor`, or holds them back when one has a long word.
void insert_runs(QTextCursor &cursor, const QList<std::pair<QString, QTextCharFormat>> &runs, HeldTexts &held)
{
    const bool hold =
        std::any_of(runs.begin(), runs.end(), [](const auto &run) { return has_long_word(run.first); });
    if (hold) {
        // The builder goes on at this very position (the next paragraph's
        // block): the held place stays before what comes.
        QTextCursor at = cursor;
        at.setKeepPositionOnInsert(true);
        held.append({at, runs});
        return;
    }
    for (const auto &[text, format] : runs)
        cursor.insertText(text, format);
}

// Puts the held texts in, each broken at the width Qt gives the lines of its
// block: the document is laid out first without them, which is quick, and
// the width read from the empty block's line, so that it is Qt's own, with
// its rounding of column widths and grid lines.
void insert_held_texts(QTextDocument &document, HeldTexts &held)
{
    if (held.isEmpty())
        return;
    document.documentLayout()->documentSize();
    for (HeldText &text : held) {
        const QTextLayout *layout = text.at.block().layout();
        const qreal width =
            layout && layout->lineCount() > 0 ? layout->lineAt(0).width() : document.pageSize().width();
        text.at.setKeepPositionOnInsert(false);
        for (const auto &[run, format] : text.runs)
            text.at.insertText(with_long_words_broken(run, format.font(), width), format);
    }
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
void fill_paragraph(QTextCursor &cursor, const Paragraph &paragraph, const QTextBlockFormat &lead,
                    HeldTexts &held)
{
    const ParagraphStyleSpec look = paragraph_style_spec(paragraph.style);
    QTextBlockFormat format = paragraph_block_format(look);
    format.merge(lead);
    cursor.setBlockFormat(format);
    cursor.mergeBlockCharFormat(text_format(PDFFONTNAME, look.font_size, false));
    QList<std::pair<QString, QTextCharFormat>> runs;
    for (const MarkupRun &run : read_markup(paragraph.markup))
        runs.append({run.text, text_format(PDFFONTNAME, look.font_size, run.italic)});
    insert_runs(cursor, runs, held);
}

void fill_plain_text(QTextCursor &cursor, const QString &text, const QString &family, HeldTexts &held)
{
    const QTextCharFormat format = text_format(family, PLAIN_CELL_FONT_SIZE, false);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignLeft);
    // 10 on 12, like the header cells' 11 on 12: the face's own line spacing
    // would make a full table of 28 samples run onto a second page.
    block.setLineHeight(PLAIN_CELL_LEADING, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(block);
    cursor.mergeBlockCharFormat(format);
    insert_runs(cursor, {{text, format}}, held);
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

void fill_cells(QTextTable &table, const Table &model, const QList<QList<CellPlan>> &plan, HeldTexts &held)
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
                fill_paragraph(cursor, *paragraph, {}, held);
            else
                fill_plain_text(cursor, std::get<QString>(content), plan[r][c].font, held);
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
        fill_paragraph(cursor_, paragraph, lead, held_);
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
        fill_cells(*table, model, plan, held_);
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

    // The texts held back for their long words, to go in once the rest is
    // laid out (insert_held_texts).
    HeldTexts &held() { return held_; }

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
    HeldTexts held_;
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
    insert_held_texts(*document, builder.held());
    // A block's layout would otherwise drop the shaped text once its lines
    // are set, and the PDF engine's paint would shape every text a second
    // time; kept, a protocol is made in about two thirds of the time.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    return document;
}

} // namespace viloris
