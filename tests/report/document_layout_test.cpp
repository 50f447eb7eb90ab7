// One protocol laid out as a QTextDocument: tables, merges, grid, fonts,
// paragraph styles, wrapping and page breaks.

#include "report/document_layout.h"

#include "report/protocol_writer.h"
#include "report_fixtures.h"

#include "qt_printers.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace test;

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

// A name of thousands of characters without a break opportunity: its lines
// are those Qt itself gives such a word (the rest of it moved on to the next
// line wherever the line is full), each fits the column, and every character
// is there, in order.
TEST(LayOutDocument, AnUnbrokenNameOfThousandsOfCharactersBreaksWhereQtBreaksIt)
{
    QString name;
    for (int i = 1; name.size() < 3000; ++i)
        name += u"w%1"_s.arg(i, 5, 10, QChar(u'0'));
    RunBuilder run;
    run.target(SLCO_KEY).calls(name, SLCO_KEY, {u"TC"_s});
    const auto document = lay_out_document(build_result_document(run.state(), u"o"_s, u"d"_s));
    QTextTable *table = tables_in(*document).value(0);
    ASSERT_NE(table, nullptr);
    const QTextBlock block = table->cellAt(8, 0).firstCursorPosition().block();
    ASSERT_EQ(table->cellAt(8, 0).lastCursorPosition().block(), block) << "the name is one block";
    EXPECT_EQ(QString(block.text()).remove(QChar::LineSeparator), name);

    document->documentLayout()->documentSize(); // lays the document out
    const QTextLayout *lines = block.layout();
    ASSERT_GT(lines->lineCount(), 20);
    const qreal width = lines->lineAt(0).width();
    EXPECT_NEAR(width, 42 * 72 / 25.4 - 2 * CELL_PADDING_LEFT_RIGHT, 1.0) << "the column less its padding";
    QList<int> starts; // in the name, line separators not counted
    for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        EXPECT_LE(line.naturalTextWidth(), width) << "line " << i;
        starts.append(line.textStart() -
                      int(block.text().left(line.textStart()).count(QChar::LineSeparator)));
    }

    QTextLayout qt_own(name, block.charFormat().font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    qt_own.setTextOption(option);
    QList<int> qt_starts;
    qt_own.beginLayout();
    for (QTextLine line = qt_own.createLine(); line.isValid(); line = qt_own.createLine()) {
        line.setLineWidth(width);
        qt_starts.append(line.textStart());
    }
    qt_own.endLayout();
    EXPECT_EQ(starts, qt_starts);
}

// Laid out as one document, a page break puts the next title at the top of
// the next page.
TEST(LayOutDocument, PageBreakStartsTheNextTitleOnANewPage)
{
    RunBuilder run;
    run.target(C19_2).numbered_samples(29, C19_2, GenotypeCall::Allele1);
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

TEST(ProtocolPageBody, IsA4LessTheMargins)
{
    const QSizeF body = protocol_page_body();
    EXPECT_NEAR(body.width(), 180 * 72 / 25.4, 0.5);
    EXPECT_NEAR(body.height(), 277 * 72 / 25.4, 0.5);
}

} // namespace
} // namespace viloris
