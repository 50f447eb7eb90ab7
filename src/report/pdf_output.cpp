#include "report/pdf_output.h"

#include "report/pagination.h"
#include "report/report_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>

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

} // namespace

void set_up_protocol_page(QPdfWriter &writer)
{
    writer.setResolution(72);
    writer.setPageLayout(protocol_page_layout());
    writer.setTitle(PROTOCOL_PDF_TITLE);
    writer.setCreator(PROTOCOL_PDF_CREATOR);
}

bool print_document(const ElementList &elements, QIODevice &device)
{
    QPdfWriter writer(&device);
    set_up_protocol_page(writer);
    const std::vector<std::unique_ptr<QTextDocument>> documents = lay_out_pages(elements);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    bool first_page = true;
    for (const std::unique_ptr<QTextDocument> &document : documents) {
        keep_blocks_on_their_pages(*document);
        for (int index = 0; index < document->pageCount(); ++index) {
            if (!first_page)
                writer.newPage();
            first_page = false;
            draw_page(painter, *document, index);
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
        cursor.insertBlock();
    }
    cursor.endEditBlock();
}

WriteOutcome write_document_to_pdf(const ElementList &elements, const QString &path,
                                   const PdfInfoEntries &information)
{
    // A protocol set in a fallback face would look finished and be wrong;
    // without the report fonts nothing is written.
    QString font_error;
    if (!register_report_fonts(&font_error))
        return {false, font_error};
    // The PDF engine ignores what its device refuses; the document is made in
    // memory first and then written with every byte accounted for.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    if (!print_document(elements, buffer))
        return {false, u"не удалось сформировать PDF-документ"_s};
    if (information.isEmpty())
        return write_file_atomically(path, pdf);
    auto with_information = with_pdf_document_info(pdf, information);
    if (const auto *failure = std::get_if<PdfInfoFailure>(&with_information))
        return {false, u"не удалось сформировать PDF-документ: "_s + failure->reason};
    return write_file_atomically(path, std::get<QByteArray>(with_information));
}

} // namespace viloris
