#include "plot/trend_scene.h"

#include "plot/plot_texts.h"

#include "qt_printers.h"
#include "trend_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace viloris::test;

const QSize kSize(900, 600);

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TrendImageFiles : public testing::Test {
protected:
    QString save(ImageFormat format, const TrendChartModel &chart = sixty_run_chart())
    {
        const QString path = dir_.filePath(u"карта-контроля."_s + image_suffix(format));
        const Result<void> outcome = save_trend_image(chart, path, format, kSize);
        EXPECT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
        return path;
    }

    QTemporaryDir dir_;
};

// An image of the asked size, with the red of a rejection, the amber of a
// warning and the neutral blue of the points in control somewhere on it.
TEST_F(TrendImageFiles, PngShowsThePointsInTheirColours)
{
    const QImage image(save(ImageFormat::Png), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), kSize);
    bool red = false;
    bool amber = false;
    bool blue = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            red = red || c == qRgb(0xC6, 0x20, 0x20);
            amber = amber || c == qRgb(0xE6, 0x9F, 0x00);
            blue = blue || c == qRgb(0x00, 0x72, 0xB2);
        }
    }
    EXPECT_TRUE(red && amber && blue);
    EXPECT_EQ(image.text(u"Title"_s), u"CYP2C19*2 — PKO-1 — FAM, Cq"_s);
}

// Every point's hover text as the <title> of its marker, the chart's title
// as the document's and the caption as its description.
TEST_F(TrendImageFiles, SvgCarriesEachPointsText)
{
    const TrendChartModel chart = sixty_run_chart();
    const PlotScene scene = build_trend_scene(chart, kSize, file_scene_style(kSize));
    QXmlStreamReader xml(read_all(save(ImageFormat::Svg, chart)));
    QStringList marker_titles;
    QString document_title;
    QString description;
    QStringList open; // the elements the reader is in
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            open.append(xml.name().toString());
            text.clear();
        } else if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isEndElement()) {
            const QString parent = open.size() >= 2 ? open[open.size() - 2] : QString();
            if (xml.name() == u"title"_s && parent == u"svg"_s) {
                document_title = text;
            } else if (xml.name() == u"title"_s) {
                EXPECT_EQ(parent, u"circle"_s);
                marker_titles.append(text);
            } else if (xml.name() == u"desc"_s) {
                description = text;
            }
            open.removeLast();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(document_title, scene.title);
    EXPECT_EQ(description, scene.description);
    ASSERT_EQ(marker_titles.size(), chart.points.size());
    for (int i = 0; i < chart.points.size(); ++i)
        EXPECT_TRUE(marker_titles.contains(marker_of_point(scene, i)->title)) << i;
    EXPECT_TRUE(marker_titles.join(u'\n').contains(u"Анализ № 126 · "_s));
}

TEST_F(TrendImageFiles, PdfIsOneWholeDocument)
{
    const QByteArray pdf = read_all(save(ImageFormat::Pdf));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // One page of the asked size: 900×600 pixels at 96 per inch.
    const QRegularExpression media(u"/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"_s);
    const QString text = QString::fromLatin1(pdf);
    EXPECT_EQ(text.count(media), 1);
    const QRegularExpressionMatch m = media.match(text);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), 675, 0.5);
    EXPECT_NEAR(m.captured(2).toDouble(), 450, 0.5);
}

// The empty chart and the chart without a usable baseline are images too.
TEST_F(TrendImageFiles, ChartsWithoutLimitsOrValuesAreWritten)
{
    TrendChartModel empty = sixty_run_chart();
    empty.points.clear();
    TrendChartModel unusable = chart_of({{0.4}, {-1.2}}, first_runs_baseline(MEAN, SD, 2));
    for (const TrendChartModel &chart : {empty, unusable}) {
        for (const ImageFormat format : {ImageFormat::Png, ImageFormat::Svg, ImageFormat::Pdf}) {
            const QString path = save(format, chart);
            EXPECT_GT(QFileInfo(path).size(), 0) << image_suffix(format).toStdString();
        }
    }
}

// A size outside the plot's range is refused before anything is written:
// no new file, and an old one of that name as it was.
TEST_F(TrendImageFiles, RefusedSizeLeavesNoFile)
{
    const QString fresh = dir_.filePath(u"new.png"_s);
    const QString old = dir_.filePath(u"old.svg"_s);
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    for (const QSize size :
         {QSize(599, 400), QSize(600, 399), QSize(10001, 800), QSize(0, 0), QSize(-5, 700)}) {
        SCOPED_TRACE(size.width());
        const Result<void> png = save_trend_image(sixty_run_chart(), fresh, ImageFormat::Png, size);
        ASSERT_FALSE(png.has_value());
        EXPECT_EQ(png.error().text, PLOT_SIZE_REFUSED.arg(QString::number(size.width()) + u"×"_s +
                                                          QString::number(size.height())));
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_FALSE(save_trend_image(sixty_run_chart(), old, ImageFormat::Svg, size).has_value());
        EXPECT_EQ(read_all(old), "earlier");
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{u"old.svg"_s});
    // The smallest and the largest sizes are taken.
    EXPECT_TRUE(save_trend_image(sixty_run_chart(), fresh, ImageFormat::Svg, SMALLEST_PLOT_SIZE).has_value());
    EXPECT_TRUE(save_trend_image(sixty_run_chart(), old, ImageFormat::Svg, MAX_IMAGE_SIZE).has_value());
    EXPECT_NE(read_all(old), "earlier");
}

// A folder that does not exist: the system's reason, and nothing written.
TEST_F(TrendImageFiles, WriteFailureIsReported)
{
    const QString path = dir_.filePath(u"missing/chart.pdf"_s);
    const Result<void> outcome = save_trend_image(sixty_run_chart(), path, ImageFormat::Pdf);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().text.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
} // namespace viloris
