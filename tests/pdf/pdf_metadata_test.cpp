/*
 * Checks that the forms in which a PDF carries its metadata agree: the two date notations, the XMP
 * packet and the information dictionary's entries. The date cases format one clock time at several
 * offsets. The packet tests build one metadata value, parse its packet back into a map through
 * xmp_properties, and hold pdf_info_entries to the same value, so decoded texts are compared
 * rather than markup.
 */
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

} // namespace
