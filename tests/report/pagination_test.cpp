// A protocol cut into documents of one page each: how many pages a table
// takes, tables continued between rows under their header rows, and rows
// taller than the room on a page.

#include "report/pagination.h"

#include "report/document_layout.h"
#include "report/protocol_writer.h"
#include "report_fixtures.h"

#include "qt_printers.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace test;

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
    run.numbered_samples(GetParam().samples, GetParam().targets.first(), GenotypeCall::Allele1);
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
    run.samples(GetParam().samples, GetParam().targets, GenotypeCall::Heterozygote);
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
    run.target(SLCO_KEY).samples(GetParam().samples, {SLCO_KEY}, GenotypeCall::Heterozygote);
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

} // namespace
} // namespace viloris
