#include "pdf/pdf_font_names.h"

#include "classic_pdf.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using namespace viloris;

namespace {

// A file laid out as Qt writes one: numbered objects, one cross-reference
// table from object 0, a trailer. Object 3 is a font program stream whose
// bytes happen to spell a /BaseFont key, which must stay as it is.
QByteArray qt_like_pdf(const QByteArray &trailer_extra = {})
{
    const QList<QByteArray> objects = {
        "<<\n/Title (T)\n>>",
        "<<\n/Type /Catalog\n/Pages 7 0 R\n>>",
        "<<\n/Length 20\n>>\nstream\n/BaseFont /Carlito\n\nendstream",
        "<< /Type /FontDescriptor\n/FontName /QDAAAA+Carlito\n/FontFile2 3 0 R\n>>",
        "<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /Carlito\n/FontDescriptor 4 0 R\n>>",
        "<< /Type /Font\n/Subtype /Type0\n/BaseFont /Carlito\n/Encoding /Identity-H\n"
        "/DescendantFonts [5 0 R]\n>>",
        "<<\n/Type /Pages\n/Kids []\n/Count 0\n>>",
        // A font whose descriptor has no subset tag keeps its name.
        "<< /Type /FontDescriptor\n/FontName /Whole\n>>",
        "<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /Whole\n/FontDescriptor 8 0 R\n>>",
        "<< /Type /Font\n/Subtype /Type0\n/BaseFont /Whole\n/DescendantFonts [9 0 R]\n>>",
    };
    return test::make_pdf(objects, "\n/Size %SIZE\n/Info 1 0 R\n/Root 2 0 R\n" + trailer_extra +
                                       "/ID [ <ab> <ab> ]\n");
}

// Object number -> the bytes at the offset the table gives for it, up to
// its "endobj"; the table read as a reader reads it.
QMap<int, QByteArray> objects_by_table(const QByteArray &pdf)
{
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype xref = pdf.mid(startxref + 10).split('\n').value(0).toLongLong();
    EXPECT_TRUE(pdf.mid(xref).startsWith("xref\n0 11\n")) << pdf.mid(xref, 20).toStdString();
    QMap<int, QByteArray> objects;
    const qsizetype entries = xref + 10;
    for (int number = 1; number < 11; ++number) {
        const qsizetype offset = pdf.mid(entries + number * 20, 10).toLongLong();
        objects[number] = pdf.mid(offset, pdf.indexOf("endobj", offset) - offset);
    }
    return objects;
}

TEST(SubsetTagsInBaseFonts, NameBothFontDictionariesAfterTheTaggedDescriptor)
{
    const QByteArray original = qt_like_pdf();
    const Result<QByteArray> tagged = with_subset_tags_in_base_fonts(original);
    ASSERT_TRUE(tagged) << tagged.error().text.toStdString();
    const QMap<int, QByteArray> objects = objects_by_table(*tagged);
    for (int number = 1; number <= 10; ++number)
        EXPECT_TRUE(objects[number].startsWith(QByteArray(QByteArray::number(number) + " 0 obj\n")))
            << number;
    EXPECT_TRUE(objects[5].contains("/BaseFont /QDAAAA+Carlito\n"));
    EXPECT_TRUE(objects[6].contains("/BaseFont /QDAAAA+Carlito\n"));
    // The stream's bytes, the untagged font and everything else stay.
    const QMap<int, QByteArray> before = objects_by_table(original);
    for (const int unchanged : {1, 2, 3, 4, 7, 8, 9, 10})
        EXPECT_EQ(objects[unchanged], before[unchanged]) << unchanged;
    // The trailer is Qt's, startxref points at the new table.
    EXPECT_TRUE(
        tagged->contains("trailer\n<< \n/Size 11\n/Info 1 0 R\n/Root 2 0 R\n/ID [ <ab> <ab> ]\n >>\n"));
    EXPECT_EQ(tagged->size(), original.size() + 2 * qsizetype(strlen("QDAAAA+")));

    // Done twice, nothing more changes.
    const Result<QByteArray> again = with_subset_tags_in_base_fonts(*tagged);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *tagged);
}

TEST(SubsetTagsInBaseFonts, RefuseAFileOfSeveralSections)
{
    const Result<QByteArray> tagged = with_subset_tags_in_base_fonts(qt_like_pdf("/Prev 9\n"));
    ASSERT_FALSE(tagged);
    EXPECT_EQ(tagged.error().text,
              u"шрифты PDF нельзя переименовать: больше одного раздела перекрёстных ссылок"_s);
    const Result<QByteArray> not_pdf = with_subset_tags_in_base_fonts("plain text");
    ASSERT_FALSE(not_pdf);
    EXPECT_EQ(not_pdf.error().text, u"шрифты PDF нельзя переименовать: нет startxref"_s);
}

} // namespace
