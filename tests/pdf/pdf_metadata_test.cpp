#include "pdf/pdf_metadata.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// The offset counts seconds east of UTC, negative to the west. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct DateCase {
    const char *name;
    int offset_seconds;
    QString pdf;
    QString xmp;
};

class PdfDates : public testing::TestWithParam<DateCase> {};

TEST_P(PdfDates, NameTheSameInstantInBothForms)
{
    // The clock time is local to the offset, so 03:04:05 stands in each expected text and only the
    // suffix differs. One-digit parts show that zeros are padded.
    const QDateTime time(QDate(2026, 12, 6), QTime(3, 4, 5), Qt::OffsetFromUTC, GetParam().offset_seconds);
    EXPECT_EQ(pdf_date(time), GetParam().pdf);
    EXPECT_EQ(xmp_date(time), GetParam().xmp);
}

// The western case is -(32400 + 1800) = -34200 seconds, 9 hours and 30 minutes: the sign must
// appear once, before the hours, and not again at the minutes.
INSTANTIATE_TEST_SUITE_P(Offsets, PdfDates,
                         testing::Values(
                             // UTC is written Z in both forms.
                             DateCase{"utc", 0, u"D:20261206030405Z"_s, u"2026-12-06T03:04:05Z"_s},
                             DateCase{"east", 3 * 3600, u"D:20261206030405+03'00'"_s,
                                      u"2026-12-06T03:04:05+03:00"_s},
                             // Minutes of the offset, west of Greenwich.
                             DateCase{"west_half_hour", -(9 * 3600 + 1800), u"D:20261206030405-09'30'"_s,
                                      u"2026-12-06T03:04:05-09:30"_s}),
                         [](const auto &p) { return std::string(p.param.name); });

// The packet's properties by qualified name ("dc:title"), read back by an
// XML reader, so escaping mistakes show as wrong texts or a parse error.
QMap<QString, QString> xmp_properties(const QByteArray &packet)
{
    QMap<QString, QString> properties;
    QXmlStreamReader xml(packet);
    QString property;
    while (!xml.atEnd()) {
        // A parse error also ends the loop, since atEnd() then turns true; the hasError() check
        // below reports it.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.qualifiedName().toString();
        if (name == u"rdf:li"_s) {
            properties[property] = xml.readElementText();
        } else if (name.startsWith(u"dc:"_s)) {
            // Only the name is kept here: the text sits deeper, in an rdf:li, and
            // readElementText() fails on an element with child elements.
            property = name;
        } else if (!name.startsWith(u"rdf:"_s) && !name.startsWith(u"x:"_s)) {
            properties[name] = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return properties;
}

TEST(PdfA1bXmpPacket, HoldsTheInformationEntriesEscaped)
{
    const PdfDocumentMetadata metadata{u"Протокол"_s,
                                       u"ПО Вилорис 1.0"_s,
                                       u"Qt 6.4.2"_s,
                                       u"Оператор: Иванова <А.А.> & \"Co\"; дата исследования: 2026-12-01"_s,
                                       u"план <1> & 'x'.txt; SHA-256 ab"_s,
                                       QDateTime(QDate(2026, 12, 6), QTime(3, 4, 5), Qt::UTC)};
    const QByteArray packet = pdf_a1b_xmp_packet(metadata);
    // These are processing instructions, which the map leaves out, so the raw bytes are checked.
    // EF BB BF is the UTF-8 byte order mark.
    EXPECT_TRUE(packet.startsWith("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"));
    EXPECT_TRUE(packet.endsWith("<?xpacket end=\"w\"?>"));
    const QMap<QString, QString> expected = {{u"dc:title"_s, metadata.title},
                                             {u"dc:description"_s, metadata.subject},
                                             {u"xmp:CreatorTool"_s, metadata.creator},
                                             {u"xmp:CreateDate"_s, u"2026-12-06T03:04:05Z"_s},
                                             {u"pdf:Producer"_s, metadata.producer},
                                             {u"pdf:Keywords"_s, metadata.keywords},
                                             {u"pdfaid:part"_s, u"1"_s},
                                             {u"pdfaid:conformance"_s, u"B"_s}};
    // Comparing whole maps also catches a property too many.
    EXPECT_EQ(xmp_properties(packet), expected);

    // The dictionary says the same, the date in its own form.
    const PdfInfoEntries entries = pdf_info_entries(metadata);
    EXPECT_EQ(entries, (PdfInfoEntries{{"Title", metadata.title},
                                       {"Creator", metadata.creator},
                                       {"Producer", metadata.producer},
                                       {"CreationDate", u"D:20261206030405Z"_s},
                                       {"Subject", metadata.subject},
                                       {"Keywords", metadata.keywords}}));
}

// A protocol of a run loaded from no file has no Keywords: neither form
// names them, not even empty (an empty pdf:Keywords beside no /Keywords is
// a disagreement).
TEST(PdfA1bXmpPacket, LeavesOutEmptySubjectAndKeywordsInBothForms)
{
    const PdfDocumentMetadata metadata{u"T"_s, u"C"_s, u"P"_s,
                                       {},     {},     QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC)};
    const QMap<QString, QString> properties = xmp_properties(pdf_a1b_xmp_packet(metadata));
    // contains() tells a missing property from an empty one; value() would give an empty text for
    // both.
    EXPECT_FALSE(properties.contains(u"dc:description"_s));
    EXPECT_FALSE(properties.contains(u"pdf:Keywords"_s));
    // Title, Creator, Producer and CreationDate remain of the six.
    EXPECT_EQ(pdf_info_entries(metadata).size(), 4);
}

// The information dictionary against the XMP packet: what the program writes
// agrees; a change in either form is named, with both values.
struct DisagreementCase {
    const char *name;
    // Changes the two forms made from kMetadata.
    void (*change)(PdfInfoEntries &information, QByteArray &packet);
    std::optional<QString> said; // after "его метаданные XMP расходятся со сведениями о документе: "
};

const PdfDocumentMetadata kMetadata{
    u"Протокол генотипирования"_s,
    u"ПО Вилорис 1.0"_s,
    u"Qt 6.4.2"_s,
    u"Оператор: Иванова А. А.; дата исследования: 2026-12-01"_s,
    u"план.txt; SHA-256 ab"_s,
    QDateTime(QDate(2026, 12, 6), QTime(3, 4, 5), Qt::OffsetFromUTC, 3 * 3600)};

void set_entry(PdfInfoEntries &information, const QByteArray &name, const std::optional<QString> &value)
{
    information.removeIf([&name](const auto &entry) { return entry.first == name; });
    if (value)
        information.append({name, *value});
}

class XmpDisagreement : public testing::TestWithParam<DisagreementCase> {};

TEST_P(XmpDisagreement, NamesTheFirstEntryTheFormsDisagreeOn)
{
    PdfInfoEntries information = pdf_info_entries(kMetadata);
    QByteArray packet = pdf_a1b_xmp_packet(kMetadata);
    if (GetParam().change)
        GetParam().change(information, packet);
    const std::optional<QString> said = xmp_disagreement(packet, information);
    if (!GetParam().said) {
        EXPECT_EQ(said, std::nullopt) << said->toStdString();
        return;
    }
    EXPECT_EQ(said, u"его метаданные XMP расходятся со сведениями о документе: "_s + *GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmpDisagreement,
    testing::Values(
        // Both forms as the program writes them, the date at +03:00.
        DisagreementCase{"as_written", nullptr, std::nullopt},
        // Another export named in the dictionary only.
        DisagreementCase{
            "keywords_in_the_dictionary",
            [](PdfInfoEntries &i, QByteArray &) { set_entry(i, "Keywords", u"план.txt; SHA-256 cd"_s); },
            u"Keywords «план.txt; SHA-256 cd», а pdf:Keywords «план.txt; SHA-256 ab»"_s},
        // The packet's title rewritten, the dictionary's kept.
        DisagreementCase{"title_in_the_packet",
                         [](PdfInfoEntries &, QByteArray &p) {
                             p.replace(QString(u"Протокол генотипирования"_s).toUtf8(), "Protocol");
                         },
                         u"Title «Протокол генотипирования», а dc:title «Protocol»"_s},
        // The operator taken out of the dictionary.
        DisagreementCase{
            "subject_only_in_the_packet",
            [](PdfInfoEntries &i, QByteArray &) { set_entry(i, "Subject", std::nullopt); },
            u"Subject нет, а dc:description «Оператор: Иванова А. А.; дата исследования: 2026-12-01»"_s},
        DisagreementCase{
            "producer_only_in_the_dictionary",
            [](PdfInfoEntries &, QByteArray &p) { p.replace("<pdf:Producer>Qt 6.4.2</pdf:Producer>", ""); },
            u"Producer «Qt 6.4.2», а pdf:Producer нет"_s},
        // One second later in the dictionary.
        DisagreementCase{
            "creation_date",
            [](PdfInfoEntries &i, QByteArray &) {
                set_entry(i, "CreationDate", u"D:20261206030406+03'00'"_s);
            },
            u"CreationDate «D:20261206030406+03'00'», а xmp:CreateDate «2026-12-06T03:04:05+03:00»"_s},
        // The same instant at another offset is not how the program writes it.
        DisagreementCase{
            "same_instant_in_utc",
            [](PdfInfoEntries &i, QByteArray &) { set_entry(i, "CreationDate", u"D:20261206000405Z"_s); },
            u"CreationDate «D:20261206000405Z», а xmp:CreateDate «2026-12-06T03:04:05+03:00»"_s},
        DisagreementCase{"creator_twice",
                         [](PdfInfoEntries &, QByteArray &p) {
                             p.replace("<xmp:CreateDate>",
                                       "<xmp:CreatorTool>X</xmp:CreatorTool><xmp:CreateDate>");
                         },
                         u"в метаданных XMP xmp:CreatorTool записано дважды"_s},
        DisagreementCase{"not_xml", [](PdfInfoEntries &, QByteArray &p) { p.replace("</rdf:RDF>", ""); },
                         u"метаданные XMP — не правильный XML"_s},
        // A property of another namespace (an anchor, say) is not compared.
        DisagreementCase{"other_namespace",
                         [](PdfInfoEntries &, QByteArray &p) {
                             p.replace("</rdf:RDF>",
                                       "<rdf:Description rdf:about=\"\" xmlns:v=\"urn:x\"><v:Title>"
                                       "other</v:Title></rdf:Description></rdf:RDF>");
                         },
                         std::nullopt}),
    [](const auto &p) { return std::string(p.param.name); });

// A protocol's anchor: written in the program's own namespace beside the
// schema description PDF/A-1 asks for, read back, and adding only those two
// descriptions, so that a protocol written without an archive has the very
// packet it had before anchors existed.
const ArchiveAnchor kAnchor{12, u"5f2b8c0e9d4a7b6c3e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f2a1b0c9d"_s};

TEST(ArchiveAnchorInXmp, IsReadBackAndOnlyAddsToThePacket)
{
    PdfDocumentMetadata anchored = kMetadata;
    anchored.anchor = kAnchor;
    const QByteArray with = pdf_a1b_xmp_packet(anchored);
    const QByteArray without = pdf_a1b_xmp_packet(kMetadata);
    EXPECT_EQ(xmp_archive_anchor(with).value_or(std::nullopt), std::optional(kAnchor));
    const Result<std::optional<ArchiveAnchor>> none = xmp_archive_anchor(without);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    // The document information agrees with either.
    EXPECT_EQ(xmp_disagreement(with, pdf_info_entries(kMetadata)), std::nullopt);

    // Without the schema's description and the anchor's own, the packet is
    // the one without an anchor, byte for byte.
    const qsizetype schema = with.indexOf("<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=");
    const qsizetype end = with.indexOf("</rdf:RDF>");
    ASSERT_GT(schema, 0);
    ASSERT_GT(end, schema);
    const qsizetype line_start = with.lastIndexOf('\n', schema) + 1;
    const qsizetype end_line_start = with.lastIndexOf('\n', end) + 1;
    QByteArray stripped = with;
    stripped.remove(line_start, end_line_start - line_start);
    EXPECT_EQ(stripped, without);
    EXPECT_TRUE(with.contains(
        "<pdfaSchema:namespaceURI>http://ns.viloris.ru/archive/1.0/</pdfaSchema:namespaceURI>"));
    EXPECT_TRUE(with.contains("<viloris:ArchiveRecord>12</viloris:ArchiveRecord>"));
}

struct AnchorCase {
    const char *name;
    QByteArray properties; // the anchor's description's content
    std::optional<QString> failure; // after "его привязка к архиву в метаданных XMP не читается: "
};
VILORIS_PRINT_CASE_NAME(AnchorCase)

class ArchiveAnchorReading : public testing::TestWithParam<AnchorCase> {};

TEST_P(ArchiveAnchorReading, TakesOnlyAWholeAnchor)
{
    const QByteArray packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                              "rdf:about=\"\" xmlns:viloris=\"http://ns.viloris.ru/archive/1.0/\">" +
                              GetParam().properties + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const Result<std::optional<ArchiveAnchor>> read = xmp_archive_anchor(packet);
    if (!GetParam().failure) {
        ASSERT_TRUE(read) << read.error().text.toStdString();
        EXPECT_EQ(*read, std::optional(kAnchor));
        return;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text,
              u"его привязка к архиву в метаданных XMP не читается: "_s + *GetParam().failure);
}

const QByteArray kHash = kAnchor.record_hash.toLatin1();

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveAnchorReading,
    testing::Values(
        AnchorCase{"whole",
                   "<viloris:ArchiveRecord>12</viloris:ArchiveRecord><viloris:ArchiveRecordHash>" + kHash +
                       "</viloris:ArchiveRecordHash>",
                   std::nullopt},
        // A hash taken out: the number alone anchors nothing.
        AnchorCase{"record_alone", "<viloris:ArchiveRecord>12</viloris:ArchiveRecord>",
                   u"нет viloris:ArchiveRecordHash"_s},
        AnchorCase{"hash_alone", "<viloris:ArchiveRecordHash>" + kHash + "</viloris:ArchiveRecordHash>",
                   u"нет viloris:ArchiveRecord"_s},
        // A second anchor put in beside the first.
        AnchorCase{"record_twice",
                   "<viloris:ArchiveRecord>12</viloris:ArchiveRecord><viloris:ArchiveRecord>3</"
                   "viloris:ArchiveRecord>"
                   "<viloris:ArchiveRecordHash>" +
                       kHash + "</viloris:ArchiveRecordHash>",
                   u"viloris:ArchiveRecord записано дважды"_s},
        AnchorCase{"record_not_a_number",
                   "<viloris:ArchiveRecord>12a</viloris:ArchiveRecord><viloris:ArchiveRecordHash>" + kHash +
                       "</viloris:ArchiveRecordHash>",
                   u"номер записи «12a» — не целое положительное число"_s},
        AnchorCase{"record_zero",
                   "<viloris:ArchiveRecord>0</viloris:ArchiveRecord><viloris:ArchiveRecordHash>" + kHash +
                       "</viloris:ArchiveRecordHash>",
                   u"номер записи «0» — не целое положительное число"_s},
        AnchorCase{"record_signed",
                   "<viloris:ArchiveRecord>+12</viloris:ArchiveRecord><viloris:ArchiveRecordHash>" + kHash +
                       "</viloris:ArchiveRecordHash>",
                   u"номер записи «+12» — не целое положительное число"_s},
        // Upper-case hex is not how the archive writes a hash.
        AnchorCase{"hash_upper_case",
                   "<viloris:ArchiveRecord>12</viloris:ArchiveRecord><viloris:ArchiveRecordHash>" +
                       kHash.toUpper() + "</viloris:ArchiveRecordHash>",
                   u"хеш записи «%1» — не 64 шестнадцатеричные цифры"_s.arg(kAnchor.record_hash.toUpper())},
        AnchorCase{"hash_short",
                   "<viloris:ArchiveRecord>12</viloris:ArchiveRecord><viloris:ArchiveRecordHash>" +
                       kHash.chopped(1) + "</viloris:ArchiveRecordHash>",
                   u"хеш записи «%1» — не 64 шестнадцатеричные цифры"_s.arg(kAnchor.record_hash.chopped(1))},
        AnchorCase{"not_xml", "<viloris:ArchiveRecord>12</viloris:ArchiveRecordHash>",
                   u"метаданные XMP — не правильный XML"_s}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace
