#include "report/pdf_output.h"

#include "report/pagination.h"
#include "report/pdf_page_writer.h"
#include "report/report_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace viloris {

namespace {

QPageLayout protocol_page_layout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 10, 10, 10),
                       QPageLayout::Millimeter);
}

void draw_page(QPainter &painter, QTextDocument &document, int index)
{
    const QSizeF body = document.pageSize();
    const QRectF view(0, index * body.height(), body.width(), body.height());
    painter.save();
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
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
        for (int index = 0; index < document->pageCount(); ++index) {
            if (!first_page)
                writer.newPage();
            first_page = false;
            draw_page(painter, *document, index);
        }
    }
    return painter.end();
}

std::optional<QByteArray> print_document_directly(const ElementList &elements)
{
    TextShaper shaper;
    const std::optional<QList<PageContent>> pages = lay_out_page_contents(elements, shaper);
    if (!pages)
        return std::nullopt;
    return write_pdf_pages(*pages, {PROTOCOL_PDF_TITLE, PROTOCOL_PDF_CREATOR, PROTOCOL_PDF_CREATOR,
                                    QDateTime::currentDateTimeUtc()});
}

Result<void> write_document_to_pdf(const ElementList &elements, const QString &path,
                                   const PdfInfoEntries &information)
{
    // A protocol set in a fallback face would look finished and be wrong;
    // without the report fonts nothing is written.
    QString font_error;
    if (!register_report_fonts(&font_error))
        return failure(font_error);
    // The PDF engine ignores what its device refuses; the document is made in
    // memory first and then written with every byte accounted for.
    QByteArray pdf;
    if (std::optional<QByteArray> direct = print_document_directly(elements)) {
        pdf = std::move(*direct);
    } else {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        if (!print_document(elements, buffer))
            return failure(u"не удалось сформировать PDF-документ"_s);
    }
    if (information.isEmpty())
        return write_file_atomically(path, pdf);
    auto with_information = with_pdf_document_info(pdf, information);
    if (const auto *info_failure = std::get_if<PdfInfoFailure>(&with_information))
        return failure(u"не удалось сформировать PDF-документ: "_s + info_failure->reason);
    return write_file_atomically(path, std::get<QByteArray>(with_information));
}

} // namespace viloris
