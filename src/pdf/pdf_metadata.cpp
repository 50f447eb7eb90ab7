#include "pdf/pdf_metadata.h"

#include "platform/machine_number.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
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

const QString kDcNamespace = u"http://purl.org/dc/elements/1.1/"_s;
const QString kXmpNamespace = u"http://ns.adobe.com/xap/1.0/"_s;
const QString kPdfNamespace = u"http://ns.adobe.com/pdf/1.3/"_s;
const QString kRdfNamespace = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#"_s;

// The anchor's properties, by local name.
const QString kAnchorRecord = u"ArchiveRecord"_s;
const QString kAnchorHash = u"ArchiveRecordHash"_s;

// One property of an extension schema's description, which PDF/A-1 asks
// of every custom XMP property (ISO 19005-1, 6.7.8 as corrected): its name,
// its XMP value type ("Integer", "Text") and what it holds.
struct ExtensionProperty {
    QString name;
    QString value_type;
    QString description;
};

// The description of the anchor's schema that PDF/A-1 requires in the
// packet beside a property outside the XMP standard schemas, so that a
// validator knows its name, value type and meaning ("external": the value
// comes from outside the document, here the archive).
void write_anchor_schema(QXmlStreamWriter &xml)
{
    xml.writeStartElement(u"rdf:Description"_s);
    xml.writeAttribute(u"rdf:about"_s, QString());
    xml.writeAttribute(u"xmlns:pdfaExtension"_s, u"http://www.aiim.org/pdfa/ns/extension/"_s);
    xml.writeAttribute(u"xmlns:pdfaSchema"_s, u"http://www.aiim.org/pdfa/ns/schema#"_s);
    xml.writeAttribute(u"xmlns:pdfaProperty"_s, u"http://www.aiim.org/pdfa/ns/property#"_s);
    xml.writeStartElement(u"pdfaExtension:schemas"_s);
    xml.writeStartElement(u"rdf:Bag"_s);
    xml.writeStartElement(u"rdf:li"_s);
    xml.writeAttribute(u"rdf:parseType"_s, u"Resource"_s);
    xml.writeTextElement(u"pdfaSchema:schema"_s, u"Запись архива Вилорис, из которой выпущен протокол"_s);
    xml.writeTextElement(u"pdfaSchema:namespaceURI"_s, ARCHIVE_ANCHOR_NAMESPACE);
    xml.writeTextElement(u"pdfaSchema:prefix"_s, u"viloris"_s);
    xml.writeStartElement(u"pdfaSchema:property"_s);
    xml.writeStartElement(u"rdf:Seq"_s);
    const ExtensionProperty properties[] = {
        {kAnchorRecord, u"Integer"_s, u"Номер записи анализа в архиве"_s},
        {kAnchorHash, u"Text"_s, u"Хеш этой записи в цепочке архива (SHA-256)"_s},
    };
    for (const ExtensionProperty &property : properties) {
        xml.writeStartElement(u"rdf:li"_s);
        xml.writeAttribute(u"rdf:parseType"_s, u"Resource"_s);
        xml.writeTextElement(u"pdfaProperty:name"_s, property.name);
        xml.writeTextElement(u"pdfaProperty:valueType"_s, property.value_type);
        xml.writeTextElement(u"pdfaProperty:category"_s, u"external"_s);
        xml.writeTextElement(u"pdfaProperty:description"_s, property.description);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // rdf:Seq
    xml.writeEndElement(); // pdfaSchema:property
    xml.writeEndElement(); // rdf:li
    xml.writeEndElement(); // rdf:Bag
    xml.writeEndElement(); // pdfaExtension:schemas
    xml.writeEndElement(); // rdf:Description
}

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

// The texts of the anchor's two properties, each absent when the packet
// lacks it; fails for a property written twice or a packet that is not
// well-formed XML.
struct AnchorTexts {
    std::optional<QString> record;
    std::optional<QString> hash;
};

Result<AnchorTexts> read_anchor_texts(const QByteArray &packet)
{
    AnchorTexts texts;
    QXmlStreamReader xml(packet);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.namespaceUri() != ARCHIVE_ANCHOR_NAMESPACE)
            continue;
        const QString name = xml.name().toString();
        std::optional<QString> *slot = name == kAnchorRecord ? &texts.record
                                       : name == kAnchorHash ? &texts.hash
                                                             : nullptr;
        if (!slot)
            continue;
        if (*slot)
            return failure(u"viloris:%1 записано дважды"_s.arg(name));
        *slot = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    if (xml.hasError())
        return failure(u"метаданные XMP — не правильный XML"_s);
    return texts;
}

bool is_decimal(const QString &text)
{
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// 64 lower-case hex digits, as the archive writes a record's hash.
bool is_sha256_hex(const QString &text)
{
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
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

Result<std::optional<ArchiveAnchor>> xmp_archive_anchor(const QByteArray &packet)
{
    const QString lead = u"его привязка к архиву в метаданных XMP не читается: "_s;
    const Result<AnchorTexts> texts = read_anchor_texts(packet);
    if (!texts)
        return failure(lead + texts.error().text);
    const auto &[record, hash] = *texts;
    if (!record && !hash)
        return std::optional<ArchiveAnchor>();
    if (!record || !hash)
        return failure(lead + u"нет viloris:%1"_s.arg(record ? kAnchorHash : kAnchorRecord));
    bool number = is_decimal(*record);
    const qint64 id = number ? record->toLongLong(&number) : 0;
    if (!number || id <= 0)
        return failure(lead + u"номер записи «%1» — не целое положительное число"_s.arg(*record));
    if (!is_sha256_hex(*hash))
        return failure(lead + u"хеш записи «%1» — не 64 шестнадцатеричные цифры"_s.arg(*hash));
    return std::optional<ArchiveAnchor>(ArchiveAnchor{id, *hash});
}

Result<std::optional<ArchiveAnchor>> read_pdf_archive_anchor(const QByteArray &pdf)
{
    const Result<std::optional<QByteArray>> packet = read_pdf_xmp_packet(pdf);
    if (!packet)
        return tl::unexpected(packet.error());
    if (!*packet)
        return std::optional<ArchiveAnchor>();
    return xmp_archive_anchor(**packet);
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

        if (metadata.anchor) {
            write_anchor_schema(xml);
            start_description(xml, u"viloris"_s, ARCHIVE_ANCHOR_NAMESPACE);
            xml.writeTextElement(QString(u"viloris:"_s + kAnchorRecord),
                                 machine_integer(metadata.anchor->record));
            xml.writeTextElement(QString(u"viloris:"_s + kAnchorHash), metadata.anchor->record_hash);
            xml.writeEndElement();
        }

        xml.writeEndElement(); // rdf:RDF
        xml.writeEndElement(); // x:xmpmeta
    }
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + body.trimmed() +
           "\n<?xpacket end=\"w\"?>";
}

} // namespace viloris
