#include "report/font_naming.h"

#include "report_fixtures.h"

#include "qt_printers.h"

#include <QFile>
#include <QRawFont>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

// The compiled-in regular face (the test program has registered the fonts,
// so the resource is loaded).
QByteArray regular_face()
{
    QFile file(u":/viloris/fonts/report-regular.ttf"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TEST(RenameFontFamily, GivesTheFaceTheNewFamilyAndKeepsItsPostScriptName)
{
    QByteArray font = regular_face();
    ASSERT_FALSE(font.isEmpty());
    ASSERT_EQ(QRawFont(font, 11).familyName(), u"Carlito"_s);

    // Longer than the old name, so the table cannot be patched in place.
    EXPECT_EQ(rename_font_family(font, u"Viloris Report Family"_s), std::nullopt);

    const QRawFont renamed(font, 11);
    ASSERT_TRUE(renamed.isValid());
    EXPECT_EQ(renamed.familyName(), u"Viloris Report Family"_s);
    EXPECT_EQ(renamed.styleName(), u"Regular"_s);
    EXPECT_TRUE(renamed.supportsCharacter(QChar(u'Ж'))) << "the glyphs are untouched";
}

struct BadFontCase {
    const char *name;
    QByteArray data;
    QString family;
    QString reason;
};
VILORIS_PRINT_CASE_NAME(BadFontCase)

class RenameFontFamilyRefuses : public testing::TestWithParam<BadFontCase> {};

TEST_P(RenameFontFamilyRefuses, WithAReasonAndLeavesTheDataAlone)
{
    QByteArray data = GetParam().data;
    EXPECT_EQ(rename_font_family(data, GetParam().family), std::optional<QString>(GetParam().reason));
    EXPECT_EQ(data, GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenameFontFamilyRefuses,
    testing::Values(
        // Not a font at all.
        BadFontCase{"not_a_font", QByteArray("%PDF-1.4 not a font"), u"calibri"_s,
                    u"данные не являются шрифтом TrueType или OpenType"_s},
        BadFontCase{"empty", QByteArray(), u"calibri"_s,
                    u"данные не являются шрифтом TrueType или OpenType"_s},
        // A TrueType header whose table directory lists no name table.
        BadFontCase{"no_name_table", QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12),
                    u"calibri"_s, u"в шрифте нет таблицы имён"_s},
        // A name table that points past the end of the data.
        BadFontCase{"truncated_name_table",
                    QByteArray("\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00"
                               "name\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x01\x00",
                               28),
                    u"calibri"_s, u"таблица имён шрифта не читается"_s},
        // The Macintosh records hold one byte per character.
        BadFontCase{"family_not_ascii", QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12),
                    u"калибри"_s, u"имя семейства должно быть непустым и состоять из символов ASCII"_s}),
    test::CaseName());

} // namespace
} // namespace viloris
