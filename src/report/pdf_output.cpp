#include "report/pdf_output.h"

#include "pdf/pdf_font_names.h"
#include "pdf/pdf_metadata.h"
#include "report/document_layout.h"
#include "report/pagination.h"
#include "report/report_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include <optional>
#include <utility>
#include <variant>

namespace viloris {

namespace {

QPageLayout protocol_page_layout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 10, 10, 10),
                       QPageLayout::Millimeter);
}

constexpr double PAGE_END_UNDRAWN = 6;

void draw_page(QPainter &painter, QTextDocument &document, int index)
{
    const QSizeF body = document.pageSize();
    const QRectF view(0, index * body.height(), body.width(), body.height());
    painter.save();
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    // What the layout draws is chosen by the context's clip; everything it
    // draws is written to the PDF as text, even where the painter's clip
    // hides it on paper. Qt draws the header rows repeated on the next page
    // of a table when their top touches the clip's end, so the clip stops a
    // little short of it: nothing of this page starts in its last points,
    // where no line of 12 pt could fit.
    context.clip = view.adjusted(0, 0, 0, -PAGE_END_UNDRAWN);
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

// Whether `next` differs from `previous`, the part laid out in `document`,
// in the texts of plain cells of its one table's last row only, as the pages
// of a per-sample protocol of one section do; if so, those cells of
// `document` get the texts of `next`, and the document is `next`'s. Building
// a page's document and laying out its title block and footer is most of
// the cost of such a page, and only the sample's row changes; Qt lays the
// table out again, the rest of the page stays as it was. False, with
// `document` untouched, for any other difference.
// The position of the one table of two element lists that are equal but
// for it; absent when they differ anywhere else or hold no table or two.
std::optional<qsizetype> the_one_table(const ElementList &previous, const ElementList &next)
{
    if (previous.size() != next.size())
        return std::nullopt;
    std::optional<qsizetype> at;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (!std::holds_alternative<Table>(next[i])) {
            if (previous[i] != next[i])
                return std::nullopt;
            continue;
        }
        if (at || !std::holds_alternative<Table>(previous[i]))
            return std::nullopt;
        at = i;
    }
    return at;
}

// The plain cells of the last row that differ between two tables, by
// column, with their new texts; absent when the tables differ anywhere else
// or in a merged cell (which shows the content of its first position only),
// or when a new text has a long word (has_long_word).
std::optional<QList<std::pair<int, QString>>> last_row_changes(const Table &before, const Table &after)
{
    const qsizetype last = after.rows.size() - 1;
    if (before.style != after.style || before.column_widths != after.column_widths ||
        before.repeat_rows != after.repeat_rows || before.rows.size() != after.rows.size() ||
        last < before.repeat_rows || before.rows.mid(0, last) != after.rows.mid(0, last) ||
        before.rows[last].size() != after.rows[last].size())
        return std::nullopt;
    QList<std::pair<int, QString>> changes;
    for (qsizetype c = 0; c < after.rows[last].size(); ++c) {
        if (before.rows[last][c] == after.rows[last][c])
            continue;
        const QString *before_text = std::get_if<QString>(&before.rows[last][c]);
        const QString *after_text = std::get_if<QString>(&after.rows[last][c]);
        if (!before_text || !after_text || has_long_word(*after_text))
            return std::nullopt;
        changes.append({int(c), *after_text});
    }
    return changes;
}

bool refill_last_row(QTextDocument &document, const ElementList &previous, const ElementList &next)
{
    const std::optional<qsizetype> at = the_one_table(previous, next);
    if (!at)
        return false;
    const Table &after = std::get<Table>(next[*at]);
    const std::optional<QList<std::pair<int, QString>>> found =
        last_row_changes(std::get<Table>(previous[*at]), after);
    if (!found)
        return false;
    const QList<std::pair<int, QString>> &changes = *found;
    const qsizetype last = after.rows.size() - 1;
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    auto *table = frames.size() == 1 ? qobject_cast<QTextTable *>(frames.front()) : nullptr;
    if (!table || table->rows() != after.rows.size())
        return false;
    for (const auto &[column, text] : changes) {
        const QTextTableCell cell = table->cellAt(int(last), column);
        if (cell.row() != last || cell.column() != column || cell.rowSpan() != 1 || cell.columnSpan() != 1)
            return false;
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto &[column, text] : changes) {
        const QTextTableCell cell = table->cellAt(int(last), column);
        cursor.setPosition(cell.firstCursorPosition().position());
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }
    cursor.endEditBlock();
    return true;
}

} // namespace

void set_up_protocol_page(QPdfWriter &writer, const QString &title)
{
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setResolution(72);
    writer.setPageLayout(protocol_page_layout());
    writer.setTitle(title);
    writer.setCreator(PROTOCOL_PDF_CREATOR);
}

bool print_document(const ElementList &elements, QIODevice &device, const QByteArray &xmp_metadata,
                    const QString &title)
{
    QPdfWriter writer(&device);
    set_up_protocol_page(writer, title);
    if (!xmp_metadata.isEmpty())
        writer.setDocumentXmpMetadata(xmp_metadata);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    bool first_page = true;
    const auto print = [&](QTextDocument &document) {
        for (int index = 0; index < document.pageCount(); ++index) {
            if (!first_page)
                writer.newPage();
            first_page = false;
            draw_page(painter, document, index);
        }
    };
    // The last part that made one page, kept to be filled again.
    std::unique_ptr<QTextDocument> previous;
    ElementList previous_part;
    for (const ElementList &part : split_at_page_breaks(elements)) {
        if (previous && refill_last_row(*previous, previous_part, part) && previous->pageCount() == 1) {
            print(*previous);
            previous_part = part;
            continue;
        }
        previous.reset();
        std::vector<std::unique_ptr<QTextDocument>> documents = lay_out_part(part);
        for (const std::unique_ptr<QTextDocument> &document : documents) {
            keep_blocks_on_their_pages(*document);
            print(*document);
        }
        if (documents.size() == 1 && documents.front()->pageCount() == 1) {
            previous = std::move(documents.front());
            previous_part = part;
        }
    }
    return painter.end();
}

void keep_blocks_on_their_pages(QTextDocument &document)
{
    if (document.pageCount() <= 1)
        return;
    const double page_height = document.pageSize().height();
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    // The cuts are collected first and made from the end, so that each one
    // leaves the positions of those before it as they are.
    QList<int> cuts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        if (!lines || lines->lineCount() < 2)
            continue;
        const double first_line_top = layout->blockBoundingRect(block).top() - lines->lineAt(0).y();
        const auto page_of = [&](int index) {
            const QTextLine line = lines->lineAt(index);
            return int((first_line_top + line.y() + line.height() / 2) / page_height);
        };
        for (int index = 1; index < lines->lineCount(); ++index) {
            if (page_of(index) != page_of(index - 1))
                cuts.append(block.position() + lines->lineAt(index).textStart());
        }
    }
    if (cuts.isEmpty())
        return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut) {
        cursor.setPosition(*cut);
        // A line that a line separator ended (a long word broken by the
        // layout, document_layout.cpp) ends its block instead: left at the
        // block's end, the separator would give it an empty last line, and
        // every line after the cut would move down by one.
        if (*cut > 0 && document.characterAt(*cut - 1) == QChar(QChar::LineSeparator))
            cursor.setPosition(*cut - 1, QTextCursor::KeepAnchor);
        cursor.insertBlock();
    }
    cursor.endEditBlock();
}

PdfDocumentMetadata protocol_metadata(const PdfInfoEntries &information, const QDateTime &created,
                                      const QString &title)
{
    for ([[maybe_unused]] const auto &[name, text] : information)
        Q_ASSERT_X(name == "Subject" || name == "Keywords", "protocol_metadata",
                   "only Subject and Keywords have their place in the XMP metadata");
    return {title,
            PROTOCOL_PDF_CREATOR,
            u"Qt "_s + QString::fromLatin1(qVersion()),
            pdf_info_value(information, "Subject").value_or(QString()),
            pdf_info_value(information, "Keywords").value_or(QString()),
            QDateTime::fromSecsSinceEpoch(created.toSecsSinceEpoch())};
}

Result<void> write_document_to_pdf(const ElementList &elements, const QString &path,
                                   const PdfInfoEntries &information,
                                   const std::optional<ArchiveAnchor> &anchor, const QString &title)
{
    // A protocol set in a fallback face would look finished and be wrong;
    // without the report fonts nothing is written.
    if (Result<void> fonts = register_report_fonts(); !fonts)
        return fonts;
    // Qt writes the information dictionary itself, with its own clock
    // reading, and knows no Subject or Keywords; the XMP packet is ours and
    // known before a page is drawn. The update below brings the dictionary
    // into line with the packet, the creation date included, so the two
    // agree as PDF/A requires even when Qt's reading falls on the next
    // second.
    PdfDocumentMetadata metadata = protocol_metadata(information, QDateTime::currentDateTime(), title);
    metadata.anchor = anchor;
    // The PDF engine ignores what its device refuses; the document is made in
    // memory first and then written with every byte accounted for.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    if (!print_document(elements, buffer, pdf_a1b_xmp_packet(metadata), title))
        return failure(u"не удалось сформировать PDF-документ"_s);
    // QPdfWriter has no setting for a font's /BaseFont, and Qt puts the
    // subset tag into the font descriptor's /FontName only; the tag goes in
    // by rewriting Qt's bytes before the update, so the file stays Qt's one
    // section plus the update of the information object alone.
    const Result<QByteArray> tagged = with_subset_tags_in_base_fonts(pdf);
    if (!tagged)
        return failure(u"не удалось сформировать PDF-документ: "_s + tagged.error().text);
    const Result<QByteArray> with_information = with_pdf_document_info(*tagged, pdf_info_entries(metadata));
    if (!with_information)
        return failure(u"не удалось сформировать PDF-документ: "_s + with_information.error().text);
    return write_file_atomically(path, *with_information);
}

} // namespace viloris
