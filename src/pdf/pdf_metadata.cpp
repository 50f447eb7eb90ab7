/*
 * Turns one metadata value into the two forms a PDF/A-1b file carries: the entries of the
 * information dictionary and the XMP packet. The date functions share one offset formatter and
 * differ only in punctuation, and both drop fractions of a second. The dictionary entries and the
 * packet are built separately from the same fields, so a field added to one needs its counterpart
 * in the other. Nothing is kept between calls, and their order does not matter.
 */
#include "pdf/pdf_metadata.h"

#include <QXmlStreamWriter>

using namespace Qt::Literals::StringLiterals;

namespace viloris {

namespace {

// "+01:00" style offset of `time` from UTC, or "Z"; `separator` stands
// between hours and minutes and after the minutes when `closing` is set.
QString utc_offset(const QDateTime &time, const QString &separator, bool closing)
{
    const int offset = time.offsetFromUtc();
    if (offset == 0)
        return u"Z"_s;
    // The sign is written separately, so the division and remainder must work on a positive count:
    // -12600 seconds gives 210 minutes, then 3 and 30, hence "-03:30" with a colon as separator.
    const int minutes = std::abs(offset) / 60;
    return (offset < 0 ? u"-"_s : u"+"_s) + u"%1"_s.arg(minutes / 60, 2, 10, QChar(u'0')) + separator +
           u"%1"_s.arg(minutes % 60, 2, 10, QChar(u'0')) + (closing ? separator : QString());
}

// A property whose value is a language alternative (dc:title,
// dc:description): one entry for the default language.
void write_language_alternative(QXmlStreamWriter &xml, const QString &property, const QString &text)
{
    xml.writeStartElement(property);
    xml.writeStartElement(u"rdf:Alt"_s);
    xml.writeStartElement(u"rdf:li"_s);
    xml.writeAttribute(u"xml:lang"_s, u"x-default"_s);
    xml.writeCharacters(text);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

// Leaves the element open: the caller adds its properties and then calls writeEndElement. The
// namespace is declared here, before any child, because attributes can only be added while the
// start tag is still open. The empty rdf:about means the document that holds the packet.
void start_description(QXmlStreamWriter &xml, const QString &prefix, const QString &uri)
{
    xml.writeStartElement(u"rdf:Description"_s);
    xml.writeAttribute(u"rdf:about"_s, QString());
    xml.writeAttribute(QString(u"xmlns:"_s + prefix), uri);
}

} // namespace

QString pdf_date(const QDateTime &time)
{
    return u"D:"_s + time.toString(u"yyyyMMddHHmmss"_s) + utc_offset(time, u"'"_s, true);
}

QString xmp_date(const QDateTime &time)
{
    return time.toString(u"yyyy-MM-ddTHH:mm:ss"_s) + utc_offset(time, u":"_s, false);
}

PdfInfoEntries pdf_info_entries(const PdfDocumentMetadata &metadata)
{
    // These four are listed even when their text is empty, as the packet writes their counterparts
    // unconditionally.
    PdfInfoEntries entries = {{"Title", metadata.title},
                              {"Creator", metadata.creator},
                              {"Producer", metadata.producer},
                              {"CreationDate", pdf_date(metadata.created)}};
    // The emptiness tests for subject and keywords must stay the same as those in
    // pdf_a1b_xmp_packet, or an entry would appear in one form only.
    if (!metadata.subject.isEmpty())
        entries.append({"Subject", metadata.subject});
    if (!metadata.keywords.isEmpty())
        entries.append({"Keywords", metadata.keywords});
    return entries;
}

QByteArray pdf_a1b_xmp_packet(const PdfDocumentMetadata &metadata)
{
    // QXmlStreamWriter escapes every text and attribute value. The packet
    // has no XML declaration; its wrapper must be its very first bytes.
    QByteArray body;
    {
        // The inner block ends the writer's life before the body is read below.
        QXmlStreamWriter xml(&body);
        xml.setAutoFormatting(true);
        xml.writeStartElement(u"x:xmpmeta"_s);
        xml.writeAttribute(u"xmlns:x"_s, u"adobe:ns:meta/"_s);
        xml.writeStartElement(u"rdf:RDF"_s);
        xml.writeAttribute(u"xmlns:rdf"_s, u"http://www.w3.org/1999/02/22-rdf-syntax-ns#"_s);

        start_description(xml, u"dc"_s, u"http://purl.org/dc/elements/1.1/"_s);
        write_language_alternative(xml, u"dc:title"_s, metadata.title);
        if (!metadata.subject.isEmpty())
            write_language_alternative(xml, u"dc:description"_s, metadata.subject);
        xml.writeEndElement();

        start_description(xml, u"xmp"_s, u"http://ns.adobe.com/xap/1.0/"_s);
        xml.writeTextElement(u"xmp:CreatorTool"_s, metadata.creator);
        xml.writeTextElement(u"xmp:CreateDate"_s, xmp_date(metadata.created));
        xml.writeEndElement();

        start_description(xml, u"pdf"_s, u"http://ns.adobe.com/pdf/1.3/"_s);
        xml.writeTextElement(u"pdf:Producer"_s, metadata.producer);
        if (!metadata.keywords.isEmpty())
            xml.writeTextElement(u"pdf:Keywords"_s, metadata.keywords);
        xml.writeEndElement();

        start_description(xml, u"pdfaid"_s, u"http://www.aiim.org/pdfa/ns/id/"_s);
        xml.writeTextElement(u"pdfaid:part"_s, u"1"_s);
        xml.writeTextElement(u"pdfaid:conformance"_s, u"B"_s);
        xml.writeEndElement();

        xml.writeEndElement(); // rdf:RDF
        xml.writeEndElement(); // x:xmpmeta
    }
    // The escaped bytes are U+FEFF in UTF-8, which tells a reader the packet's encoding. Trimming
    // removes line breaks that auto formatting puts around the outer element; "w" marks the packet
    // as writable.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + body.trimmed() +
           "\n<?xpacket end=\"w\"?>";
}

} // namespace viloris
