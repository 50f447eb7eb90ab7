#include "pdf/pdf_metadata.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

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

void start_description(QXmlStreamWriter &xml, const QString &prefix, const QString &uri)
{
    xml.writeStartElement(u"rdf:Description"_s);
    xml.writeAttribute(u"rdf:about"_s, QString());
    xml.writeAttribute(QString(u"xmlns:"_s + prefix), uri);
}

const QString kDcNamespace = u"http://purl.org/dc/elements/1.1/"_s;
const QString kXmpNamespace = u"http://ns.adobe.com/xap/1.0/"_s;
const QString kPdfNamespace = u"http://ns.adobe.com/pdf/1.3/"_s;
const QString kRdfNamespace = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#"_s;

// An entry of the information dictionary and the XMP property that says the
// same, as pdf_a1b_xmp_packet writes them.
struct XmpPair {
    QByteArray entry;
    QString name_space;
    QString property; // its local name
    QString written;  // prefixed, for the message
    bool language_alternative = false;
};

const QList<XmpPair> &xmp_pairs()
{
    static const QList<XmpPair> pairs = {
        {"Title", kDcNamespace, u"title"_s, u"dc:title"_s, true},
        {"Creator", kXmpNamespace, u"CreatorTool"_s, u"xmp:CreatorTool"_s, false},
        {"Producer", kPdfNamespace, u"Producer"_s, u"pdf:Producer"_s, false},
        {"CreationDate", kXmpNamespace, u"CreateDate"_s, u"xmp:CreateDate"_s, false},
        {"Subject", kDcNamespace, u"description"_s, u"dc:description"_s, true},
        {"Keywords", kPdfNamespace, u"Keywords"_s, u"pdf:Keywords"_s, false},
    };
    return pairs;
}

// The text of a language alternative: its first rdf:li (the program writes
// one, x-default). The reader stands on the property's start.
QString first_alternative(QXmlStreamReader &xml)
{
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && depth-- == 0)
            return {};
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.namespaceUri() == kRdfNamespace && xml.name() == u"li"_s)
            return xml.readElementText(QXmlStreamReader::IncludeChildElements);
        ++depth;
    }
    return {};
}

// The packet's values of the compared properties, by entry name; a property
// written twice counts as two.
struct XmpValues {
    std::map<QByteArray, QString> values;
    std::optional<QString> twice; // the first property found twice
    bool well_formed = true;
};

XmpValues read_xmp_values(const QByteArray &packet)
{
    XmpValues read;
    QXmlStreamReader xml(packet);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto pair = std::find_if(xmp_pairs().cbegin(), xmp_pairs().cend(), [&xml](const XmpPair &p) {
            return xml.namespaceUri() == p.name_space && xml.name() == p.property;
        });
        if (pair == xmp_pairs().cend())
            continue;
        const QString text = pair->language_alternative
                                 ? first_alternative(xml)
                                 : xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!read.values.emplace(pair->entry, text).second && !read.twice)
            read.twice = pair->written;
    }
    read.well_formed = !xml.hasError();
    return read;
}

// The XMP date as the information dictionary writes it; a text that is no
// ISO 8601 date stays as it is, and so differs.
QString as_pdf_date(const QString &xmp)
{
    const QDateTime time = QDateTime::fromString(xmp, Qt::ISODate);
    return time.isValid() ? pdf_date(time) : xmp;
}

QString quoted_or_none(const std::optional<QString> &value)
{
    return value ? u"«"_s + *value + u"»"_s : u"нет"_s;
}

} // namespace

std::optional<QString> xmp_disagreement(const QByteArray &packet, const PdfInfoEntries &information)
{
    const XmpValues xmp = read_xmp_values(packet);
    const QString lead = u"его метаданные XMP расходятся со сведениями о документе: "_s;
    if (!xmp.well_formed)
        return lead + u"метаданные XMP — не правильный XML"_s;
    if (xmp.twice)
        return lead + u"в метаданных XMP %1 записано дважды"_s.arg(*xmp.twice);
    for (const XmpPair &pair : xmp_pairs()) {
        const std::optional<QString> entry = pdf_info_value(information, pair.entry);
        const auto found = xmp.values.find(pair.entry);
        std::optional<QString> property;
        if (found != xmp.values.end())
            property = pair.entry == "CreationDate" ? as_pdf_date(found->second) : found->second;
        if (entry == property)
            continue;
        return lead + u"%1 %2, а %3 %4"_s.arg(
                          QString::fromLatin1(pair.entry), quoted_or_none(entry), pair.written,
                          quoted_or_none(found == xmp.values.end() ? std::nullopt
                                                                   : std::optional<QString>(found->second)));
    }
    return std::nullopt;
}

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
    PdfInfoEntries entries = {{"Title", metadata.title},
                              {"Creator", metadata.creator},
                              {"Producer", metadata.producer},
                              {"CreationDate", pdf_date(metadata.created)}};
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
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + body.trimmed() +
           "\n<?xpacket end=\"w\"?>";
}

} // namespace viloris
