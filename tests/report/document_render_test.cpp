// The protocols as laid out in QTextDocument: tables, merges, grid, fonts,
// wrapping and how many pages a table takes.

#include "report/document_render.h"

#include "report/protocol_writer.h"
#include "report/report_fonts.h"
#include "report_fixtures.h"

#include "qt_printers.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::C19_17;
using test::C19_2;
using test::C19_3;
using test::CES1_KEY;
using test::RunBuilder;
using test::SLCO_KEY;

QList<QTextTable *> tables_in(const QTextDocument &document)
{
    QList<QTextTable *> tables;
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables.append(table);
    }
    return tables;
}

// The text of a cell as it prints (line breaks as U+2028).
QString cell_text(const QTextTable &table, int row, int column)
{
    const QTextTableCell cell = table.cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

std::pair<int, int> span_at(const QTextTable &table, int row, int column)
{
    const QTextTableCell cell = table.cellAt(row, column);
    return {cell.rowSpan(), cell.columnSpan()};
}

// Three CYP2C19 targets, two samples.
class LaidOutCyp2c19 : public testing::Test {
protected:
    void SetUp() override
    {
        RunBuilder run;
        run.target(C19_2).target(C19_3).target(C19_17);
        run.calls(u"<i>A&B</i>"_s, C19_2, {u"*1/*2(GA)"_s});
        run.calls(u"Пациент"_s, C19_17, {u"*17/*17(TT)"_s});
        document = lay_out_document(build_result_document(run.state(), operator_name, u"2024-03-05"_s));
        const QList<QTextTable *> tables = tables_in(*document);
        ASSERT_EQ(tables.size(), 1);
        table = tables[0];
    }

    const QString operator_name = u"Иванова <b>И.И.</b> & Co"_s;
    std::unique_ptr<QTextDocument> document;
    QTextTable *table = nullptr;
};

TEST_F(LaidOutCyp2c19, TableHasTheHeaderRowsColumnsAndMerges)
{
    ASSERT_EQ(table->rows(), 10);
    ASSERT_EQ(table->columns(), 4);
    EXPECT_EQ(table->format().headerRowCount(), 8);

    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 4);
    EXPECT_EQ(widths[0].type(), QTextLength::FixedLength);
    EXPECT_NEAR(widths[0].rawValue(), 42 * 72 / 25.4, 1e-6);
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(widths[c].rawValue(), 130);

    using Span = std::pair<int, int>;
    EXPECT_EQ(span_at(*table, 0, 0), (Span{1, 1}));
    EXPECT_EQ(span_at(*table, 0, 1), (Span{1, 3})) << "operator name over all target columns";
    EXPECT_EQ(span_at(*table, 1, 1), (Span{1, 3})) << "date";
    for (int r : {2, 3, 4})
        EXPECT_EQ(span_at(*table, r, 0), (Span{1, 4})) << "whole row " << r;
    EXPECT_EQ(span_at(*table, 5, 0), (Span{3, 1})) << "Образец over rows 5 to 7";
    EXPECT_EQ(span_at(*table, 5, 1), (Span{1, 3})) << "Мишень";
    EXPECT_EQ(span_at(*table, 6, 2), (Span{1, 1}));
    EXPECT_EQ(span_at(*table, 7, 1), (Span{1, 3})) << "Определяемый генотип";
    EXPECT_EQ(span_at(*table, 9, 3), (Span{1, 1}));
}

TEST_F(LaidOutCyp2c19, CellsPrintTheirTextsAsTyped)
{
    EXPECT_EQ(cell_text(*table, 0, 0), u"Оператор :"_s);
    EXPECT_EQ(cell_text(*table, 0, 1), operator_name);
    EXPECT_EQ(cell_text(*table, 4, 0), u" \u2028Результаты исследования:"_s);
    EXPECT_EQ(cell_text(*table, 6, 3), u"CYP2C19*17"_s);
    EXPECT_EQ(cell_text(*table, 8, 0), u"<i>A&B</i>"_s);
    EXPECT_EQ(cell_text(*table, 8, 2), u"не исследовалось"_s);
    EXPECT_EQ(cell_text(*table, 9, 0), u"Пациент"_s);
    EXPECT_EQ(cell_text(*table, 9, 3), u"*17/*17(TT)"_s);
}

// The grid starts at row 5; each line is drawn by one cell only.
TEST_F(LaidOutCyp2c19, GridLinesFromRowFiveOnly)
{
    for (int r = 0; r < 5; ++r) {
        const QTextTableCellFormat format = table->cellAt(r, 0).format().toTableCellFormat();
        EXPECT_EQ(format.topBorder(), 0) << "row " << r;
        EXPECT_EQ(format.leftBorder(), 0) << "row " << r;
        EXPECT_EQ(format.bottomBorder(), 0) << "row " << r;
    }
    const auto format_at = [&](int r, int c) { return table->cellAt(r, c).format().toTableCellFormat(); };
    EXPECT_EQ(format_at(5, 0).topBorder(), 0.5);
    EXPECT_EQ(format_at(5, 0).leftBorder(), 0.5);
    EXPECT_EQ(format_at(5, 0).rightBorder(), 0) << "drawn as the left edge of Мишень";
    EXPECT_EQ(format_at(5, 1).rightBorder(), 0.5) << "last column";
    EXPECT_EQ(format_at(8, 2).bottomBorder(), 0) << "drawn as the top edge of the next row";
    EXPECT_EQ(format_at(9, 2).bottomBorder(), 0.5) << "last row";
    EXPECT_EQ(format_at(9, 3).rightBorder(), 0.5);
    EXPECT_EQ(format_at(9, 3).topBorder(), 0.5);
    EXPECT_EQ(table->format().border(), 0) << "no frame around rows 0 to 4";
}

TEST_F(LaidOutCyp2c19, FirstColumnOfRowsZeroToThreeAlignsTop)
{
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(table->cellAt(r, 0).format().verticalAlignment(), QTextCharFormat::AlignTop) << r;
    EXPECT_NE(table->cellAt(0, 1).format().verticalAlignment(), QTextCharFormat::AlignTop);
    EXPECT_NE(table->cellAt(5, 0).format().verticalAlignment(), QTextCharFormat::AlignTop);
}

// Everything is set in the report family, never in a bold weight; italics
// only where the title's mark-up asks for them.
TEST_F(LaidOutCyp2c19, TextIsInTheReportFamilyWithItalicsFromMarkup)
{
    QStringList italic;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{u"calibri"_s})
                << it.fragment().text().toStdString();
            EXPECT_LE(format.fontWeight(), int(QFont::Normal)) << it.fragment().text().toStdString();
            if (format.fontItalic())
                italic.append(it.fragment().text());
        }
    }
    EXPECT_EQ(italic, (QStringList{u"CYP2C19*2, CYP2C19*3, CYP2C19*17"_s, u"CYP2C19"_s}));
}

struct StyleCase {
    const char *name;
    QString starts_with;
    int font_size;
    double leading;
    Qt::Alignment alignment;
};
VILORIS_PRINT_CASE_NAME(StyleCase)

class ParagraphStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(ParagraphStyles, ReachTheDocument)
{
    RunBuilder run;
    run.target(SLCO_KEY).calls(u"S1"_s, SLCO_KEY, {u"TT"_s});
    const auto document =
        lay_out_document(build_result_document(run.state(), u"Оператор"_s, u"2018-10-10"_s));
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!block.text().startsWith(GetParam().starts_with))
            continue;
        EXPECT_EQ(block.blockFormat().alignment(), GetParam().alignment);
        EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
        EXPECT_EQ(block.blockFormat().lineHeight(), GetParam().leading);
        EXPECT_EQ(block.begin().fragment().charFormat().intProperty(QTextFormat::FontPixelSize),
                  GetParam().font_size);
        return;
    }
    ADD_FAILURE() << "no block starts with " << GetParam().starts_with.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ParagraphStyles,
                         testing::Values(
                             // Title style: 11/12 centred.
                             StyleCase{"title", u"Протокол"_s, 11, 12, Qt::AlignHCenter},
                             StyleCase{"title_text", u"анализа"_s, 11, 12, Qt::AlignHCenter},
                             // Header-cell style: 11/12 left.
                             StyleCase{"header_cell", u"Дата исследования :"_s, 11, 12, Qt::AlignLeft},
                             // Footer style: 10/11 justified.
                             StyleCase{"footer", u"Если в образцах"_s, 10, 11, Qt::AlignJustify}),
                         test::CaseName());

// A name wider than the sample column wraps inside its cell: the column keeps
// its width and the text never reaches into the next cell.
TEST(LayOutDocument, LongSampleNameWrapsInsideItsCell)
{
    const QString name = u"Очень-длинное-имя-образца_без_пробелов_2024-03-05_№12345_ABCDEFGHIJKLMNOP"_s;
    RunBuilder run;
    run.target(SLCO_KEY).calls(name, SLCO_KEY, {u"TC"_s});
    const auto document = lay_out_document(build_result_document(run.state(), u"o"_s, u"d"_s));
    QTextTable *table = tables_in(*document).value(0);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(cell_text(*table, 8, 0), name);

    const QTextBlock name_block = table->cellAt(8, 0).firstCursorPosition().block();
    const QTextBlock next_block = table->cellAt(8, 1).firstCursorPosition().block();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const QRectF name_rect = layout->blockBoundingRect(name_block);
    const QRectF next_rect = layout->blockBoundingRect(next_block);
    EXPECT_GT(name_block.layout()->lineCount(), 1) << "the name wraps";
    for (int i = 0; i < name_block.layout()->lineCount(); ++i)
        EXPECT_LE(name_rect.left() + name_block.layout()->lineAt(i).naturalTextWidth(), next_rect.left())
            << i;
    EXPECT_NEAR(next_rect.left() - name_rect.left(), 42 * 72 / 25.4, 1.0) << "the column kept its width";
}

struct PagesCase {
    const char *name;
    QStringList targets;
    int samples;
    int pages;
};
VILORIS_PRINT_CASE_NAME(PagesCase)

class ProtocolPages : public testing::TestWithParam<PagesCase> {};

// Each table of the all-samples protocol, title block and footer included,
// is one page: a full table of 28 does not run onto a second page.
TEST_P(ProtocolPages, EachTableIsOnePage)
{
    RunBuilder run;
    for (const QString &target : GetParam().targets)
        run.target(target);
    run.numbered_samples(GetParam().samples, GetParam().targets.first(), u"*1/*1(GG)"_s);
    const auto pages =
        lay_out_pages(build_result_document(run.state(), u"Иванова Мария Петровна"_s, u"2024-03-05"_s));
    ASSERT_EQ(int(pages.size()), GetParam().pages);
    for (const auto &page : pages) {
        EXPECT_EQ(page->pageCount(), 1);
        EXPECT_EQ(page->begin().text(), u"Протокол"_s) << "every page opens with its title block";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolPages,
    testing::Values(
        // A full table with a one-line title.
        PagesCase{"twenty_eight", {u"CYP2C19*2"_s}, 28, 1},
        // A full table under the longest title, which takes two lines.
        PagesCase{
            "twenty_eight_four_targets", {u"CYP2C9*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s, u"CYP4F2*3"_s}, 28, 1},
        PagesCase{"twenty_nine", {u"CYP2C19*2"_s}, 29, 2}, PagesCase{"fifty_seven", {u"CYP2C19*2"_s}, 57, 3}),
    test::CaseName());

// Laid out as one document, a page break puts the next title at the top of
// the next page.
TEST(LayOutDocument, PageBreakStartsTheNextTitleOnANewPage)
{
    RunBuilder run;
    run.target(C19_2).numbered_samples(29, C19_2, u"*1/*1(GG)"_s);
    const auto document = lay_out_document(build_result_document(run.state(), u"o"_s, u"d"_s));
    EXPECT_EQ(document->pageCount(), 2);
    QList<QTextBlock> titles;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.text() == u"Протокол")
            titles.append(block);
    }
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0].blockFormat().pageBreakPolicy(), QTextFormat::PageBreak_Auto);
    EXPECT_EQ(titles[1].blockFormat().pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_NEAR(document->documentLayout()->blockBoundingRect(titles[1]).top(), document->pageSize().height(),
                0.5);
}

const QString FOOTER_START = u"Если в образцах"_s;

// What one laid-out document of a protocol holds: whether it opens with the
// title block, the printed texts of its table's header rows, the sample
// names of its table, whether the footer follows.
struct Piece {
    bool title = false;
    QList<QStringList> header;
    QStringList samples;
    bool footer = false;
};

Piece read_piece(const QTextDocument &document)
{
    Piece piece;
    piece.title = document.begin().text() == u"Протокол";
    piece.footer = document.lastBlock().text().startsWith(FOOTER_START);
    const QList<QTextTable *> tables = tables_in(document);
    if (tables.size() != 1) {
        ADD_FAILURE() << "a protocol page holds one table, not " << tables.size();
        return piece;
    }
    const QTextTable &table = *tables[0];
    for (int r = 0; r < table.rows(); ++r) {
        if (r >= 8) {
            piece.samples.append(cell_text(table, r, 0));
            continue;
        }
        QStringList texts;
        for (int c = 0; c < table.columns(); ++c)
            texts.append(cell_text(table, r, c));
        piece.header.append(texts);
    }
    return piece;
}

// Where the first header row's text starts below the top of the page (the
// top of the document).
double header_top(const QTextDocument &document)
{
    const QTextTable &table = *tables_in(document).value(0);
    return document.documentLayout()
        ->blockBoundingRect(table.cellAt(0, 0).firstCursorPosition().block())
        .top();
}

// Whether the text of the table's last row ends on the first page.
bool table_ends_on_first_page(const QTextDocument &document)
{
    const QTextTable &table = *tables_in(document).value(0);
    for (int c = 0; c < table.columns(); ++c) {
        const QTextBlock block = table.cellAt(table.rows() - 1, c).lastCursorPosition().block();
        if (document.documentLayout()->blockBoundingRect(block).bottom() > document.pageSize().height())
            return false;
    }
    return true;
}

QStringList numbered_names(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(u"S%1"_s.arg(i, 2, 10, QChar(u'0')));
    return names;
}

struct ContinuationCase {
    const char *name;
    bool per_sample;
    QStringList targets;
    QStringList samples;
    bool continues; // some table goes on onto a further page
};
VILORIS_PRINT_CASE_NAME(ContinuationCase)

class ContinuedTables : public testing::TestWithParam<ContinuationCase> {};

// Every table's rows come out whole, in order and once each; a table that
// does not fit keeps as many rows as fit and goes on at the top of the next
// page under the same header rows; the title block opens a table's first
// page only and the footer follows its last row.
TEST_P(ContinuedTables, KeepRowsWholeAndGoOnUnderTheirHeaderRows)
{
    RunBuilder run;
    for (const QString &target : GetParam().targets)
        run.target(target);
    run.samples(GetParam().samples, GetParam().targets, u"*1/*2(GA)"_s);
    const ElementList el =
        GetParam().per_sample
            ? build_result_by_sample_document(run.state(), u"Иванова Анна Сергеевна"_s, u"2026-12-15"_s)
            : build_result_document(run.state(), u"Иванова Анна Сергеевна"_s, u"2026-12-15"_s);

    const QList<ElementList> pages = split_at_page_breaks(el);
    const auto documents = lay_out_pages(el);
    size_t next = 0;
    for (const ElementList &page : pages) {
        const auto at = std::find_if(page.begin(), page.end(),
                                     [](const ReportElement &e) { return std::holds_alternative<Table>(e); });
        ASSERT_NE(at, page.end());
        const Table &table = std::get<Table>(*at);
        const ElementList before(page.begin(), at);
        const QStringList expected = test::table_samples(table);

        QStringList seen;
        Piece first_piece;
        for (bool first = true; first || seen.size() < expected.size(); first = false) {
            ASSERT_LT(next, documents.size()) << "rows missing after " << seen.join(u", ").toStdString();
            const QTextDocument &document = *documents[next++];
            const Piece piece = read_piece(document);
            SCOPED_TRACE("document " + std::to_string(next) + " from " +
                         piece.samples.value(0).toStdString());
            EXPECT_TRUE(table_ends_on_first_page(document)) << "a row runs onto another page";
            EXPECT_EQ(piece.title, first);
            if (first) {
                first_piece = piece;
            } else {
                EXPECT_EQ(piece.header, first_piece.header);
                // Cell (0, 0) is aligned to its top: its text starts below the
                // top of the page by the cell's padding only.
                const QTextTable &laid_out = *tables_in(document).value(0);
                EXPECT_NEAR(header_top(document),
                            laid_out.cellAt(0, 0).format().toTableCellFormat().topPadding(), 0.01)
                    << "the header rows start at the top of the page";
            }
            seen += piece.samples;
            const bool last = seen.size() >= expected.size();
            EXPECT_EQ(piece.footer, last);
            if (last)
                continue;
            EXPECT_EQ(document.pageCount(), 1);
            // No row was moved on that would have fitted.
            ElementList more = first ? before : ElementList();
            more.append(table_part(table, 8 + seen.size() - piece.samples.size(), 8 + seen.size() + 1));
            EXPECT_GT(lay_out_document(more)->pageCount(), 1) << "the next row fits on this page";
        }
        EXPECT_EQ(seen, expected);
    }
    EXPECT_EQ(next, documents.size());
    EXPECT_EQ(documents.size() > size_t(pages.size()), GetParam().continues);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContinuedTables,
    testing::Values(
        // 28 names on two lines each do not fit under the title block.
        ContinuationCase{"realistic_names", false, {C19_2}, test::realistic_names(28), true},
        // Rows of two, three and four lines: a row that starts above the end
        // of the page but would end below it goes to the next page whole.
        ContinuationCase{"three_and_four_lines",
                         false,
                         {C19_2},
                         test::realistic_names(16) + test::double_barrelled_names(12),
                         true},
        // Five columns, and a title on two lines.
        ContinuationCase{"four_targets",
                         false,
                         {u"CYP2C9*2"_s, u"CYP2C9*3"_s, u"VKORC1*2"_s, u"CYP4F2*3"_s},
                         test::realistic_names(28),
                         true},
        // 40 samples: a first table of 28 that goes on, then one of 12 that fits.
        ContinuationCase{"two_tables", false, {C19_2}, test::realistic_names(40), true},
        // Short names: 28 rows fit on the page, nothing is cut.
        ContinuationCase{"short_names", false, {C19_2}, numbered_names(28), false},
        // One sample a page: the longest realistic names fit with room to spare.
        ContinuationCase{"per_sample", true, {C19_2, C19_3}, test::double_barrelled_names(3), false}),
    test::CaseName());

// A name of `lines` words that each take a line of the sample column.
QString name_of_lines(int lines)
{
    return QStringList(lines, u"Константинопольская"_s).join(u' ');
}

struct OutsizedCase {
    const char *name;
    QStringList samples;
    // One entry per document: "title" when it opens with the title block,
    // "table:" and the positions of its samples in the sample list, "footer"
    // when the footer follows, "+" when it runs onto further pages.
    QStringList documents;
};
VILORIS_PRINT_CASE_NAME(OutsizedCase)

class OutsizedRows : public testing::TestWithParam<OutsizedCase> {};

// A row taller than the room left under the title block goes to the next
// page whole; only a row taller than any page is split, on pages of its own,
// and the rows after it go on as usual.
TEST_P(OutsizedRows, GoToPagesOfTheirOwn)
{
    RunBuilder run;
    run.target(SLCO_KEY).samples(GetParam().samples, {SLCO_KEY}, u"TC"_s);
    const auto documents = lay_out_pages(build_result_document(run.state(), u"o"_s, u"d"_s));

    QStringList outline;
    for (const auto &document : documents) {
        const Piece piece = read_piece(*document);
        QStringList positions;
        for (const QString &sample : piece.samples)
            positions.append(QString::number(GetParam().samples.indexOf(sample)));
        QStringList words;
        if (piece.title)
            words.append(u"title"_s);
        words.append(u"table:"_s + positions.join(u','));
        if (piece.footer)
            words.append(u"footer"_s);
        if (document->pageCount() > 1)
            words.append(u"+"_s);
        outline.append(words.join(u' '));
    }
    EXPECT_EQ(outline, GetParam().documents);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutsizedRows,
    testing::Values(
        // 52 lines (629 pt) fit under the header rows of an empty page
        // (635 pt free), but neither after the title block (577 pt free) nor
        // with a further row.
        OutsizedCase{"tall_row",
                     {u"Аксёнова Анна 1950"_s, name_of_lines(52), u"Яковлева Яна 1960"_s},
                     {u"title table:0"_s, u"table:1"_s, u"table:2 footer"_s}},
        // The same row first: the header rows stay under the title block
        // without a row, and the table goes on on the next page.
        OutsizedCase{"tall_first_row",
                     {name_of_lines(52), u"Яковлева Яна 1960"_s},
                     {u"title table:"_s, u"table:0"_s, u"table:1 footer"_s}},
        // 100 lines fit on no page: that row alone runs over pages.
        OutsizedCase{"taller_than_a_page",
                     {u"Аксёнова Анна 1950"_s, name_of_lines(100), u"Яковлева Яна 1960"_s},
                     {u"title table:0"_s, u"table:1 +"_s, u"table:2 footer"_s}},
        // The only row fits on no page: there is nothing to cut.
        OutsizedCase{"single_row_taller_than_a_page",
                     {name_of_lines(100)},
                     {u"title table:"_s, u"table:0 footer +"_s}}),
    test::CaseName());

TEST(LayOutPages, EmptyListGivesOneBlankPage)
{
    const auto pages = lay_out_pages({});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->pageCount(), 1);
    EXPECT_TRUE(pages[0]->isEmpty());
}

TEST(ProtocolPageBody, IsA4LessTheMargins)
{
    const QSizeF body = protocol_page_body();
    EXPECT_NEAR(body.width(), 180 * 72 / 25.4, 0.5);
    EXPECT_NEAR(body.height(), 277 * 72 / 25.4, 0.5);
}

} // namespace
} // namespace viloris
