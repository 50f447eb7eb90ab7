#include "plot/plot_image.h"

#include "plot/plot_painter.h"
#include "plot/plot_texts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace viloris {

namespace {

// A PDF page measures the scene's pixels at this many per inch.
constexpr int PDF_RESOLUTION = 96;

QByteArray png_bytes(const PlotScene &scene)
{
    QImage image(scene.size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paint_plot_scene(painter, scene);
    }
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

bool size_allowed(QSize size)
{
    return size.width() >= MIN_IMAGE_SIZE.width() && size.height() >= MIN_IMAGE_SIZE.height() &&
           size.width() <= MAX_IMAGE_SIZE.width() && size.height() <= MAX_IMAGE_SIZE.height();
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
        return png_bytes(scene);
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
    if (!size_allowed(size))
        return {false, PLOT_SIZE_REFUSED.arg(u"%1×%2"_s.arg(size.width()).arg(size.height()))};
    const PlotScene scene = build_plot_scene(model, size, scale, file_scene_style(size));
    const QByteArray bytes = render_plot_image(scene, format);
    if (bytes.isEmpty())
        return {false, PLOT_RENDER_FAILED};
    return write_file_atomically(path, bytes);
}

} // namespace viloris
