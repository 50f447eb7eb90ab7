#include "plot/plot_image.h"

#include "plot/plot_painter.h"
#include "plot/plot_scene.h"

#include "plot_fixtures.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace viloris {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace viloris::test;

const QSize kSize(900, 600);

PlotModel mixed_model()
{
    return build_plot_model(explain_calls(genotyped_run(mixed_wells())), C2);
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PlotImageFiles : public testing::Test {
protected:
    QString save(ImageFormat format, AxisScale scale = AxisScale::Linear)
    {
        const QString path = dir_.filePath(u"график."_s + image_suffix(format));
        const Result<void> outcome = save_plot_image(mixed_model(), path, format, scale, kSize);
        EXPECT_TRUE(outcome.has_value()) << outcome.error().text.toStdString();
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(PlotImageFiles, PngIsAnImageOfTheAskedSizeWithTheColoursOfThePoints)
{
    for (AxisScale scale : {AxisScale::Linear, AxisScale::Logarithmic}) {
        const QImage image(save(ImageFormat::Png, scale), "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), kSize);
        // Not a blank page: the heterozygote green and the allele-1 blue
        // of the markers are somewhere on it.
        bool green = false;
        bool blue = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                green = green || c == qRgb(0x00, 0x9E, 0x73);
                blue = blue || c == qRgb(0x00, 0x72, 0xB2);
            }
        }
        EXPECT_TRUE(green && blue);
    }
}

// The PNG holds every pixel of the painted scene, read back by Qt's reader
// (libpng, which also checks each chunk's CRC), opaque, at odd sizes too.
TEST(PlotPng, HoldsEveryPixelOfThePaintedScene)
{
    for (const QSize size : {QSize(317, 211), QSize(601, 401)}) {
        const PlotScene scene =
            build_plot_scene(mixed_model(), size, AxisScale::Linear, file_scene_style(size));
        QImage painted(size, QImage::Format_RGB32);
        painted.fill(Qt::white);
        {
            QPainter painter(&painted);
            paint_plot_scene(painter, scene);
        }
        const QByteArray png = render_plot_image(scene, ImageFormat::Png);
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG")) << size.width();
        EXPECT_FALSE(decoded.hasAlphaChannel());
        EXPECT_EQ(decoded.size(), size);
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), painted) << size.width();
    }
}

TEST_F(PlotImageFiles, SvgIsWellFormedWithSizeViewBoxAndATitlePerPoint)
{
    QXmlStreamReader xml(read_all(save(ImageFormat::Svg)));
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), u"svg"_s);
    EXPECT_EQ(xml.namespaceUri(), u"http://www.w3.org/2000/svg"_s);
    EXPECT_EQ(xml.attributes().value(u"width"_s), u"900"_s);
    EXPECT_EQ(xml.attributes().value(u"height"_s), u"600"_s);
    EXPECT_EQ(xml.attributes().value(u"viewBox"_s), u"0 0 900 600"_s);
    QStringList titles;
    QStringList texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"title"_s)
            titles.append(xml.readElementText());
        else if (xml.name() == u"text"_s)
            texts.append(xml.readElementText());
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The document's title, then one per point's marker.
    ASSERT_EQ(titles.size(), 1 + 9);
    EXPECT_EQ(titles.first(), u"CYP2C19*2"_s);
    EXPECT_TRUE(titles.contains(u"B7 — Сидоров К.Л.: \u041D/\u041E"_s));
    EXPECT_TRUE(texts.contains(u"CYP2C19*2"_s));
    EXPECT_TRUE(texts.contains(u"HEX = FAM / 5"_s));
    EXPECT_TRUE(texts.contains(u"RFU HEX (аллель 2)"_s));
}

// A saved image says what run it shows: the caption is drawn under the
// title, and carried as the SVG's <desc> and the PNG's Description.
TEST_F(PlotImageFiles, ImagesOfAFailedTargetSayItInTheirText)
{
    RunState state = genotyped_run(mixed_wells());
    state.export_path = u"/runs/планшет 7.txt"_s;
    state.target_results_success_dict[C2] = TARGET_FAILED_ON_QC;
    const QDateTime at(QDate(2027, 1, 3), QTime(14, 5), Qt::LocalTime);
    const PlotModel model = build_plot_models(state, explain_calls(state), at).first();
    ASSERT_EQ(model.target, C2);
    const QString caption =
        u"Файл данных: планшет 7.txt · Контроль качества по Мишени не пройден · Анализ: 2027-01-03 14:05"_s;

    const QString svg_path = dir_.filePath(u"plot.svg"_s);
    ASSERT_TRUE(save_plot_image(model, svg_path, ImageFormat::Svg, AxisScale::Linear, kSize).has_value());
    QXmlStreamReader xml(read_all(svg_path));
    QStringList descriptions;
    QStringList texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"desc"_s)
            descriptions.append(xml.readElementText());
        else if (xml.isStartElement() && xml.name() == u"text"_s)
            texts.append(xml.readElementText());
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(descriptions, QStringList{caption});
    EXPECT_TRUE(texts.contains(u"Контроль качества по Мишени не пройден"_s));
    EXPECT_TRUE(texts.contains(u"Файл данных: планшет 7.txt"_s));

    const QString png_path = dir_.filePath(u"plot.png"_s);
    ASSERT_TRUE(save_plot_image(model, png_path, ImageFormat::Png, AxisScale::Linear, kSize).has_value());
    const QImage png(png_path, "PNG");
    EXPECT_EQ(png.text(u"Title"_s), u"CYP2C19*2"_s);
    EXPECT_EQ(png.text(u"Description"_s), caption);
    // The verdict is drawn, in vermillion, where the scene puts it.
    const PlotScene scene = build_plot_scene(model, kSize, AxisScale::Linear, file_scene_style(kSize));
    QRect verdict;
    for (const ScenePrimitive &item : scene.items) {
        if (const auto *t = std::get_if<SceneText>(&item); t && t->text.contains(u"не пройден"_s))
            verdict = t->box.toAlignedRect();
    }
    ASSERT_FALSE(verdict.isEmpty());
    ASSERT_LT(verdict.bottom(), scene.plot_area.top());
    bool vermillion = false;
    for (int y = verdict.top(); y <= verdict.bottom(); ++y) {
        for (int x = verdict.left(); x <= verdict.right(); ++x)
            vermillion = vermillion || png.pixel(x, y) == qRgb(0xD5, 0x5E, 0x00);
    }
    EXPECT_TRUE(vermillion);
}

TEST_F(PlotImageFiles, PdfIsOnePageOfTheImagesSizeAt96PerInch)
{
    const QByteArray pdf = read_all(save(ImageFormat::Pdf));
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // 900×600 pixels at 96 per inch: 675×450 points.
    const QRegularExpression media(u"/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"_s);
    const QString text = QString::fromLatin1(pdf);
    EXPECT_EQ(text.count(media), 1);
    const QRegularExpressionMatch m = media.match(text);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), 675, 0.5);
    EXPECT_NEAR(m.captured(2).toDouble(), 450, 0.5);
}

TEST_F(PlotImageFiles, RefusedSizeAndFailedWriteLeaveNoFile)
{
    const QString path = dir_.filePath(u"plot.png"_s);
    for (const QSize size : {QSize(599, 600), QSize(900, 399), QSize(10001, 600), QSize(0, 0)}) {
        const Result<void> outcome =
            save_plot_image(mixed_model(), path, ImageFormat::Png, AxisScale::Linear, size);
        EXPECT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().text, u"Недопустимый размер изображения %1×%2 точек."_s.arg(
                                            QString::number(size.width()), QString::number(size.height())));
        EXPECT_FALSE(QFileInfo::exists(path));
    }

    const QString missing = dir_.filePath(u"нет такой папки/plot.svg"_s);
    const Result<void> outcome = save_plot_image(mixed_model(), missing, ImageFormat::Svg, AxisScale::Linear);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().text.isEmpty());
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Three targets: more than one batch of images on a machine of two cores.
QList<PlotModel> three_models()
{
    QList<FixtureWell> wells = mixed_wells();
    wells.append({u"C1"_s, u"F2G97A"_s, u"Иванова А.П."_s, 2000, 150, 25, UNDETERMINED_CQ});
    wells.append({u"C2"_s, u"F2G97A"_s, u"Петров С.В."_s, 1400, 1300, 25, 26});
    const RunState state = genotyped_run(wells);
    return build_plot_models(state, explain_calls(state),
                             QDateTime(QDate(2027, 1, 3), QTime(14, 5), Qt::UTC));
}

TEST_F(PlotImageFiles, AllPlotsOfARunAreTheSameFilesAsSavedOneByOne)
{
    const QList<PlotModel> models = three_models();
    ASSERT_EQ(models.size(), 3);
    for (ImageFormat format : {ImageFormat::Png, ImageFormat::Svg}) {
        const QList<PlotImageFile> files =
            save_plot_images(models, dir_.path(), format, AxisScale::Logarithmic, kSize);
        ASSERT_EQ(files.size(), 3);
        const QString suffix = u"."_s + image_suffix(format);
        const QStringList stems = {u"CYP2C19_2"_s, u"F2_G97A"_s, u"SLCO1B1_T521C"_s};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(stems[i].toStdString());
            EXPECT_EQ(files[i].target, models[i].target);
            EXPECT_EQ(files[i].path, dir_.filePath(stems[i] + suffix));
            EXPECT_TRUE(files[i].outcome.has_value()) << files[i].outcome.error().text.toStdString();
            const QString single = dir_.filePath(u"single"_s + suffix);
            ASSERT_TRUE(
                save_plot_image(models[i], single, format, AxisScale::Logarithmic, kSize).has_value());
            EXPECT_EQ(read_all(files[i].path), read_all(single));
        }
    }
}

TEST_F(PlotImageFiles, OneFileThatCannotBeWrittenLeavesTheOthersWritten)
{
    // A folder in the way of the first file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(u"CYP2C19_2.png"_s));
    const QList<PlotImageFile> files =
        save_plot_images(three_models(), dir_.path(), ImageFormat::Png, AxisScale::Linear, kSize);
    ASSERT_EQ(files.size(), 3);
    EXPECT_FALSE(files[0].outcome.has_value());
    EXPECT_FALSE(files[0].outcome.error().text.isEmpty());
    EXPECT_TRUE(files[1].outcome.has_value() && files[2].outcome.has_value());
    EXPECT_EQ(QImage(files[2].path, "PNG").size(), kSize);

    const QList<PlotImageFile> refused =
        save_plot_images(three_models(), dir_.path(), ImageFormat::Png, AxisScale::Linear, QSize(100, 100));
    for (const PlotImageFile &file : refused)
        EXPECT_EQ(file.outcome.error().text, u"Недопустимый размер изображения 100×100 точек."_s);
}

TEST(PlotImageFormat, ChosenByTheSuffixInAnyCase)
{
    const struct {
        QString path;
        std::optional<ImageFormat> format;
    } cases[] = {
        {u"/a/plot.png"_s, ImageFormat::Png},
        {u"C:\\Прогоны\\PLOT.PNG"_s, ImageFormat::Png},
        {u"plot.Svg"_s, ImageFormat::Svg},
        {u"plot.pdf"_s, ImageFormat::Pdf},
        {u"plot.jpg"_s, std::nullopt},
        {u"plot"_s, std::nullopt},
        // Only the last suffix counts.
        {u"plot.png.txt"_s, std::nullopt},
        {u"plot.txt.pdf"_s, ImageFormat::Pdf},
        {u"/a/dir.png/plot"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(image_format_for_path(c.path), c.format) << c.path.toStdString();
}

} // namespace
} // namespace viloris
