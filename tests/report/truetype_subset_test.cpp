// The TrueType subsets embedded in protocols: every kept glyph draws and
// advances exactly as in the whole face, composite glyphs bring their parts,
// and a damaged face gives no subset instead of a broken font.

#include "report/truetype_subset.h"

#include <QFile>
#include <QPainterPath>
#include <QRawFont>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

QByteArray face_file(const QString &resource)
{
    QFile file(resource);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << resource.toStdString();
    return file.readAll();
}

FontTableReader reader_of(const QRawFont &face)
{
    return [face](const char *tag) { return face.fontTable(tag); };
}

// The outline of a glyph as a list of points, which compares exactly.
QList<QPointF> outline(const QRawFont &face, quint32 glyph)
{
    const QPainterPath path = face.pathForGlyph(glyph);
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(path.elementAt(i));
    return points;
}

TEST(TrueTypeSubset, KeepsEveryUsedGlyphAsTheFaceDrawsIt)
{
    for (const QString &resource :
         {u":/viloris/fonts/report-regular.ttf"_s, u":/viloris/fonts/report-italic.ttf"_s}) {
        const QRawFont face(face_file(resource), 100);
        ASSERT_TRUE(face.isValid());
        // Cyrillic with diacritics (often composite glyphs), Latin, digits,
        // punctuation and a ligature-prone pair.
        const QList<quint32> used = face.glyphIndexesForString(u"Протокол йЁё ÄÅç fi *1/*2(GA) 0123 «»—"_s);
        const auto subset = subset_truetype(reader_of(face), used);
        ASSERT_TRUE(subset) << resource.toStdString();
        const QRawFont cut(subset->font, 100);
        ASSERT_TRUE(cut.isValid()) << "the subset loads as a font";
        EXPECT_EQ(subset->new_glyph.value(0), 0u) << ".notdef stays first";
        EXPECT_EQ(subset->advances.size(), subset->new_glyph.size());
        EXPECT_LT(subset->font.size(), face_file(resource).size() / 10) << "a subset, not the whole face";
        for (quint32 glyph : used) {
            ASSERT_TRUE(subset->new_glyph.contains(glyph)) << glyph;
            const quint32 kept = subset->new_glyph.value(glyph);
            EXPECT_EQ(outline(cut, kept), outline(face, glyph))
                << resource.toStdString() << " glyph " << glyph;
            EXPECT_EQ(cut.advancesForGlyphIndexes({kept}), face.advancesForGlyphIndexes({glyph})) << glyph;
        }
    }
}

// A face without TrueType outlines, or whose glyph locations run past its
// glyph data, cannot be cut; the writer then takes Qt's path.
TEST(TrueTypeSubset, RefusesFacesItCannotCut)
{
    const QRawFont face(face_file(u":/viloris/fonts/report-regular.ttf"_s), 100);
    ASSERT_TRUE(face.isValid());
    const QList<quint32> used = face.glyphIndexesForString(u"Ab"_s);
    const struct {
        const char *what;
        FontTableReader tables;
    } cases[] = {
        {"no glyf table (a CFF-based face)",
         [&](const char *tag) { return qstrcmp(tag, "glyf") == 0 ? QByteArray() : face.fontTable(tag); }},
        {"glyph data cut short",
         [&](const char *tag) {
             const QByteArray table = face.fontTable(tag);
             return qstrcmp(tag, "glyf") == 0 ? table.left(table.size() / 2) : table;
         }},
        {"glyph locations cut short",
         [&](const char *tag) {
             const QByteArray table = face.fontTable(tag);
             return qstrcmp(tag, "loca") == 0 ? table.left(8) : table;
         }},
        {"no header",
         [&](const char *tag) { return qstrcmp(tag, "head") == 0 ? QByteArray() : face.fontTable(tag); }},
    };
    for (const auto &[what, tables] : cases)
        EXPECT_FALSE(subset_truetype(tables, used)) << what;
}

} // namespace
} // namespace viloris
