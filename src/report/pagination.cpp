#include "report/pagination.h"

#include "report/document_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextTable>

#include <algorithm>

namespace viloris {

namespace {

using Documents = std::vector<std::unique_ptr<QTextDocument>>;

// Whether the rows of `table` all print on the first page of `document`.
// Qt moves a row that does not fit, the table's bottom margin (the space
// after it) counted, to the next page, or breaks it there; either way the
// text of the table's last row then ends below the first page.
bool table_on_first_page(const QTextDocument &document, const QTextTable &table)
{
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (int c = 0; c < table.columns(); ++c) {
        const QTextBlock block = table.cellAt(table.rows() - 1, c).lastCursorPosition().block();
        if (layout->blockBoundingRect(block).bottom() > document.pageSize().height())
            return false;
    }
    return true;
}

// The element index of the first table of `page` whose rows do not all print
// on the first page of `document`, the layout of `page`; -1 when there is
// none.
qsizetype overflowing_table(const ElementList &page, const QTextDocument &document)
{
    // The builder makes a frame for each table and for nothing else.
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    qsizetype frame = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (!std::holds_alternative<Table>(page[i]))
            continue;
        const auto *table = qobject_cast<const QTextTable *>(frames.value(frame++));
        Q_ASSERT_X(table, "overflowing_table", "one frame per table");
        if (table && !table_on_first_page(document, *table))
            return i;
    }
    return -1;
}

// When a part's tables all fit on its page but what follows the last of
// them does not (the footer under a table that fills the page), the text
// document would print that table's bottom space and header rows again at
// the top of the next page, and the footer over them. Instead the table's
// last row goes on to the next page under the header rows, and the footer
// follows it there. The index of that table, or -1 when the part ends
// otherwise or the table has fewer than two rows to share.
qsizetype table_to_share_with_footer(const ElementList &page)
{
    for (qsizetype i = page.size() - 1; i >= 0; --i) {
        const Table *table = std::get_if<Table>(&page[i]);
        if (!table)
            continue;
        const bool followed =
            std::any_of(page.cbegin() + i + 1, page.cend(), [](const ReportElement &element) {
                return std::holds_alternative<Paragraph>(element);
            });
        return followed && table->rows.size() - table->repeat_rows >= 2 ? i : -1;
    }
    return -1;
}

// `before`, then the header rows of `table` with the first `rows` of its
// other rows. A table without header rows (the conclusion's) and no rows
// of it is no table at all: `before` alone.
std::unique_ptr<QTextDocument> lay_out_with_rows(const ElementList &before, const Table &table,
                                                 qsizetype rows)
{
    ElementList elements = before;
    if (table.repeat_rows + rows > 0)
        elements.append(table_part(table, table.repeat_rows, table.repeat_rows + rows));
    return lay_out_document(elements);
}

struct FittingRows {
    qsizetype rows = -1; // -1: not even the header rows fit
    std::unique_ptr<QTextDocument> document;
};

// The most rows of `table` after its header rows, and fewer than all of them,
// that fit on one page after `before`, with that page. Found by bisection:
// a further row can only make the table longer. Nothing follows the table
// in these documents, so the table fits when the document is one page long.
FittingRows rows_that_fit(const ElementList &before, const Table &table)
{
    FittingRows best;
    qsizetype low = 0;
    qsizetype high = table.rows.size() - table.repeat_rows - 1;
    while (low <= high) {
        const qsizetype rows = low + (high - low) / 2;
        std::unique_ptr<QTextDocument> document = lay_out_with_rows(before, table, rows);
        if (document->pageCount() > 1) {
            high = rows - 1;
            continue;
        }
        best = {rows, std::move(document)};
        low = rows + 1;
    }
    return best;
}

} // namespace

// The documents of one page's elements (no page breaks), each printed from
// the top of a new page. Qt would continue a table that does not fit itself,
// but it breaks a row wherever the page ends when one of the row's cells
// still has a first line above the page's end, so a sample's genotype could
// print on the page after the start of its name; and it repeats the header
// rows below the table's top margin, which here is the 10 mm space under the
// title block. So such a table is cut between rows instead: the rows that fit
// stay, and the table goes on in a document of its own, which starts with the
// header rows at the top of the page, followed by the rest of the rows and
// the elements after the table.
Documents lay_out_part(ElementList page)
{
    Documents documents;
    for (;;) {
        std::unique_ptr<QTextDocument> whole = lay_out_document(page);
        qsizetype at = whole->pageCount() > 1 ? overflowing_table(page, *whole) : -1;
        const bool share = whole->pageCount() > 1 && at < 0;
        if (share)
            at = table_to_share_with_footer(page);
        if (at < 0) {
            documents.push_back(std::move(whole));
            return documents;
        }
        const Table table = std::get<Table>(page[at]);
        const ElementList before = page.mid(0, at);
        FittingRows first;
        if (share)
            first.rows = table.rows.size() - table.repeat_rows - 1;
        else
            first = rows_that_fit(before, table);
        qsizetype kept = std::max<qsizetype>(first.rows, 0);
        // With no row fitting under the header rows, the header rows stay
        // alone after the elements before them and the rows go on on the next
        // page. A row that does not fit even there is taller than a page can
        // hold: it gets a document of its own, which Qt breaks over pages,
        // the one case where a row is split.
        if (kept == 0 && before.isEmpty())
            kept = 1;
        if (kept >= table.rows.size() - table.repeat_rows) {
            documents.push_back(std::move(whole));
            return documents;
        }
        if (first.rows != kept || !first.document)
            first.document = lay_out_with_rows(before, table, kept);
        documents.push_back(std::move(first.document));
        ElementList rest = {table_part(table, table.repeat_rows + kept, table.rows.size())};
        rest.append(page.mid(at + 1));
        page = std::move(rest);
    }
}

QList<ElementList> split_at_page_breaks(const ElementList &elements)
{
    QList<ElementList> pages(1);
    for (const ReportElement &element : elements) {
        if (std::holds_alternative<PageBreak>(element))
            pages.append(ElementList());
        else
            pages.last().append(element);
    }
    return pages;
}

std::vector<std::unique_ptr<QTextDocument>> lay_out_pages(const ElementList &elements)
{
    Documents documents;
    for (const ElementList &page : split_at_page_breaks(elements)) {
        for (std::unique_ptr<QTextDocument> &document : lay_out_part(page))
            documents.push_back(std::move(document));
    }
    return documents;
}

} // namespace viloris
