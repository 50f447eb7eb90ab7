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

namespace viloris {

namespace {

// A PDF page measures the scene's pixels at this many per inch.
constexpr int PDF_RESOLUTION = 96;

// Opaque: the plot has a white background.
QImage painted_image(const PlotScene &scene)
{
    QImage image(scene.size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paint_plot_scene(painter, scene);
    }
    return image;
}

// Qt's PNG writer (libpng; the static Qt of the Windows build carries its
// own copy). An opaque image is written as RGB without an alpha channel. The
// title and the caption go into the file's text chunks too (PNG's own
// keywords "Title" and "Description"; Cyrillic as UTF-8 in iTXt).
QByteArray png_bytes(QImage image, const PlotScene &scene)
{
    if (image.isNull())
        return {};
    image.setText(u"Title"_s, scene.title);
    if (!scene.description.isEmpty())
        image.setText(u"Description"_s, scene.description);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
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
        writer.setCreator(PLOT_PDF_CREATOR);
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

PlotScene file_scene(const PlotModel &model, AxisScale scale, QSize size)
{
    return build_plot_scene(model, size, scale, file_scene_style(size));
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
        return png_bytes(painted_image(scene), scene);
    case ImageFormat::Svg:
        return plot_scene_svg(scene);
    case ImageFormat::Pdf:
        return pdf_bytes(scene);
    }
    Q_UNREACHABLE();
}

std::optional<Error> image_size_refusal(QSize size)
{
    if (size.width() >= SMALLEST_PLOT_SIZE.width() && size.height() >= SMALLEST_PLOT_SIZE.height() &&
        size.width() <= MAX_IMAGE_SIZE.width() && size.height() <= MAX_IMAGE_SIZE.height())
        return std::nullopt;
    return Error{
        PLOT_SIZE_REFUSED.arg(u"%1×%2"_s.arg(QString::number(size.width()), QString::number(size.height()))),
        0};
}

Result<void> write_scene_image(const PlotScene &scene, const QString &path, ImageFormat format)
{
    const QByteArray bytes = render_plot_image(scene, format);
    if (bytes.isEmpty())
        return failure(PLOT_RENDER_FAILED);
    return write_file_atomically(path, bytes);
}

Result<void> save_plot_image(const PlotModel &model, const QString &path, ImageFormat format, AxisScale scale,
                             QSize size)
{
    if (const auto refused = image_size_refusal(size))
        return tl::unexpected(*refused);
    return write_scene_image(file_scene(model, scale, size), path, format);
}

QList<PlotImageFile> save_plot_images(const QList<PlotModel> &models, const QString &folder,
                                      ImageFormat format, AxisScale scale, QSize size)
{
    QList<PlotImageFile> files;
    for (const PlotModel &model : models) {
        const QString name = plot_file_stem(model.target) + u"."_s + image_suffix(format);
        files.append({model.target, QDir(folder).filePath(name), {}});
    }
    if (const auto refused = image_size_refusal(size)) {
        for (PlotImageFile &file : files)
            file.outcome = tl::unexpected(*refused);
        return files;
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        files[i].outcome = write_scene_image(file_scene(models[i], scale, size), files[i].path, format);
    return files;
}

} // namespace viloris
