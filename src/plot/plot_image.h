#pragma once

// Plot image files: PNG, SVG and PDF of one target's plot, written whole or
// not at all.

#include "platform/file_io.h"
#include "plot/plot_scene.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace viloris {

enum class ImageFormat { Png, Svg, Pdf };

// The size files are written in unless the caller asks for another: pixels
// for PNG and SVG; a PDF page of that many pixels at 96 per inch (a 1200×800
// image is a 317.5×211.7 mm page, about A4 landscape).
inline constexpr QSize DEFAULT_IMAGE_SIZE{1200, 800};
// Sizes outside SMALLEST_PLOT_SIZE and this are refused: smaller would
// crowd the labels, larger would take more memory than a PNG is worth.
inline constexpr QSize MAX_IMAGE_SIZE{10000, 10000};

// The format a file name's suffix names, in any letter case: ".png", ".svg",
// ".pdf"; absent for any other suffix or none.
std::optional<ImageFormat> image_format_for_path(const QString &path);

// The suffix of a format without the dot: "png", "svg", "pdf".
QString image_suffix(ImageFormat format);

// The scene's bytes in `format`; empty when the image could not be made in
// memory.
QByteArray render_plot_image(const PlotScene &scene, ImageFormat format);

// Why an image of `size` is not written (PLOT_SIZE_REFUSED): a size outside
// SMALLEST_PLOT_SIZE and MAX_IMAGE_SIZE; absent for a size files take.
std::optional<Error> image_size_refusal(QSize size);

// `scene` rendered in `format` and written to `path` through
// write_file_atomically: PLOT_RENDER_FAILED when the image could not be made
// in memory, the system's reason when the write fails; nothing is left at
// `path` that was not there before either way.
Result<void> write_scene_image(const PlotScene &scene, const QString &path, ImageFormat format);

// Lays out `model` at `size` in the protocols' font on `scale`, renders it in
// `format` and writes it to `path` through write_file_atomically. On failure
// nothing is left at `path` that was not there before, and the outcome
// carries the reason: a refused size (PLOT_SIZE_REFUSED), an image that
// could not be made (PLOT_RENDER_FAILED), or the system's reason for the
// write.
Result<void> save_plot_image(const PlotModel &model, const QString &path, ImageFormat format, AxisScale scale,
                             QSize size = DEFAULT_IMAGE_SIZE);

struct PlotImageFile {
    QString target;
    QString path;
    Result<void> outcome;
};

// The plots of `models` (build_plot_models) as files in `folder`, one per
// model in their order, each named plot_file_stem(target) + "." + the
// format's suffix and written as save_plot_image writes one; a file that
// fails leaves the others written.
QList<PlotImageFile> save_plot_images(const QList<PlotModel> &models, const QString &folder,
                                      ImageFormat format, AxisScale scale, QSize size = DEFAULT_IMAGE_SIZE);

} // namespace viloris
