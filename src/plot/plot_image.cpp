#include "plot/plot_image.h"

#include "plot/plot_painter.h"
#include "plot/plot_texts.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace viloris {

namespace {

// A PDF page measures the scene's pixels at this many per inch.
constexpr int PDF_RESOLUTION = 96;

// Qt's PNG "quality" that asks zlib for its fastest level: compressing takes
// most of a PNG's time, and a plot (large flat areas) compresses about as
// well at that level as at the default.
constexpr int PNG_QUALITY_FASTEST = 80;

// Opaque: the plot has a white background, and a PNG without an alpha
// channel has a quarter less data to compress.
QImage painted_image(const PlotScene &scene)
{
    QImage image(scene.size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    paint_plot_scene(painter, scene);
    return image;
}

QByteArray png_of(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", PNG_QUALITY_FASTEST))
        return {};
    return bytes;
}

QByteArray pdf_bytes(const PlotScene &scene)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(scene.title);
        writer.setCreator(u"ПО Вилорис"_s);
        writer.setResolution(PDF_RESOLUTION);
        const QSizeF points = QSizeF(scene.size) * 72.0 / PDF_RESOLUTION;
        writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        paint_plot_scene(painter, scene);
        painter.end();
    }
    return bytes;
}

std::optional<WriteOutcome> size_refusal(QSize size)
{
    if (size.width() >= MIN_IMAGE_SIZE.width() && size.height() >= MIN_IMAGE_SIZE.height() &&
        size.width() <= MAX_IMAGE_SIZE.width() && size.height() <= MAX_IMAGE_SIZE.height())
        return std::nullopt;
    return WriteOutcome{false, PLOT_SIZE_REFUSED.arg(u"%1×%2"_s.arg(size.width()).arg(size.height()))};
}

PlotScene file_scene(const PlotModel &model, AxisScale scale, QSize size)
{
    return build_plot_scene(model, size, scale, file_scene_style(size));
}

WriteOutcome write_rendered(const QString &path, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {false, PLOT_RENDER_FAILED};
    return write_file_atomically(path, bytes);
}

// The PNGs of several plots. Each is laid out and painted here, on the
// calling thread, which owns the application's fonts; the compression, most
// of the time, runs on a pool, one image per processor core. Images are made
// a pool's worth at a time, so that a panel of eleven targets does not hold
// eleven full-size images at once.
std::vector<QByteArray> pngs_of(const QList<PlotModel> &models, AxisScale scale, QSize size)
{
    const qsizetype batch = std::max(1, QThread::idealThreadCount());
    std::vector<QByteArray> out(size_t(models.size()));
    for (qsizetype first = 0; first < models.size(); first += batch) {
        const qsizetype end = std::min(models.size(), first + batch);
        std::vector<QImage> images;
        for (qsizetype i = first; i < end; ++i)
            images.push_back(painted_image(file_scene(models[i], scale, size)));
        QThreadPool pool;
        for (qsizetype i = first; i < end; ++i) {
            QByteArray &slot = out[size_t(i)];
            const QImage &image = images[size_t(i - first)];
            pool.start([&slot, &image] { slot = png_of(image); });
        }
        pool.waitForDone();
    }
    return out;
}

} // namespace

std::optional<ImageFormat> image_format_for_path(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (ImageFormat format : {ImageFormat::Png, ImageFormat::Svg, ImageFormat::Pdf}) {
        if (suffix == image_suffix(format))
            return format;
    }
    return std::nullopt;
}

QString image_suffix(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return u"png"_s;
    case ImageFormat::Svg:
        return u"svg"_s;
    case ImageFormat::Pdf:
        return u"pdf"_s;
    }
    Q_UNREACHABLE();
}

QByteArray render_plot_image(const PlotScene &scene, ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return png_of(painted_image(scene));
    case ImageFormat::Svg:
        return plot_scene_svg(scene);
    case ImageFormat::Pdf:
        return pdf_bytes(scene);
    }
    Q_UNREACHABLE();
}

WriteOutcome save_plot_image(const PlotModel &model, const QString &path, ImageFormat format, AxisScale scale,
                             QSize size)
{
    if (const auto refused = size_refusal(size))
        return *refused;
    return write_rendered(path, render_plot_image(file_scene(model, scale, size), format));
}

QList<PlotImageFile> save_plot_images(const QList<PlotModel> &models, const QString &folder,
                                      ImageFormat format, AxisScale scale, QSize size)
{
    QList<PlotImageFile> files;
    for (const PlotModel &model : models) {
        const QString name = plot_file_stem(model.target) + u"."_s + image_suffix(format);
        files.append({model.target, QDir(folder).filePath(name), {}});
    }
    if (const auto refused = size_refusal(size)) {
        for (PlotImageFile &file : files)
            file.outcome = *refused;
        return files;
    }
    std::vector<QByteArray> bytes;
    if (format == ImageFormat::Png) {
        bytes = pngs_of(models, scale, size);
    } else {
        for (const PlotModel &model : models)
            bytes.push_back(render_plot_image(file_scene(model, scale, size), format));
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        files[i].outcome = write_rendered(files[i].path, bytes[size_t(i)]);
    return files;
}

} // namespace viloris
