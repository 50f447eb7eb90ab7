#include "report/report_fonts.h"

#include "qt_printers.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;

// The test program registers the fonts at start; a second call finds them
// registered and reports success again.
TEST(ReportFonts, RegisterOnceAndReportSuccessAgain)
{
    const Result<void> first = register_report_fonts();
    EXPECT_TRUE(first) << first.error().text.toStdString();
    EXPECT_TRUE(register_report_fonts());
}

// The family holds the two compiled-in faces and nothing else: the system's
// Carlito Bold never joins it.
TEST(ReportFonts, FamilyHasOnlyRegularAndItalic)
{
    QStringList styles = QFontDatabase::styles(u"calibri"_s);
    std::sort(styles.begin(), styles.end());
    EXPECT_EQ(styles, (QStringList{u"Italic"_s, u"Regular"_s}));
}

struct FaceCase {
    const char *name;
    bool bold;
    bool italic;
    QString style;
};
VILORIS_PRINT_CASE_NAME(FaceCase)

class ReportFace : public testing::TestWithParam<FaceCase> {};

TEST_P(ReportFace, ResolvesToOneOfTheTwoFaces)
{
    QFont font(u"calibri"_s);
    font.setPixelSize(11);
    font.setBold(GetParam().bold);
    font.setItalic(GetParam().italic);
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), u"calibri"_s);
    EXPECT_EQ(info.styleName(), GetParam().style);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportFace,
                         testing::Values(FaceCase{"regular", false, false, u"Regular"_s},
                                         FaceCase{"italic", false, true, u"Italic"_s},
                                         // Bold maps to the regular face.
                                         FaceCase{"bold", true, false, u"Regular"_s},
                                         // Bold italic maps to the italic face.
                                         FaceCase{"bold_italic", true, true, u"Italic"_s}),
                         [](const testing::TestParamInfo<FaceCase> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace viloris
