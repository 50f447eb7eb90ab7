#pragma once

// A PNG writer for the plots. Qt's writer hands rows to libpng, which tries
// every row filter on every row to pick the best: for a plot, large flat
// areas in a few colours, that search is most of the time and gains little.
// Here the rows go unfiltered into zlib at its fastest level (Qt's
// qCompress): the file is about as small and is written several times
// faster.

#include <QByteArray>
#include <QImage>

namespace viloris {

// The image as a PNG file's bytes: 8-bit RGB, no alpha channel (an alpha
// channel of the image is dropped), no interlacing. An image without pixels,
// or one too large to compress in memory, gives an empty result.
QByteArray encode_png(const QImage &image);

} // namespace viloris
