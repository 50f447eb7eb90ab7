#include "plot/png_encoder.h"

#include <QtEndian>

#include <array>

namespace viloris {

namespace {

// zlib's fastest level: the compression, not the painting, is what a PNG of
// a plot spends its time on.
constexpr int DEFLATE_LEVEL = 1;
constexpr char FILTER_NONE = 0;
constexpr char BIT_DEPTH = 8;
constexpr char COLOUR_TYPE_RGB = 2;

// The CRC-32 of ISO 3309 that every PNG chunk ends with.
quint32 crc32(QByteArrayView data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void append_big_endian(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Length, type, data and the CRC of type and data.
void append_chunk(QByteArray &out, QByteArrayView type, QByteArrayView data)
{
    append_big_endian(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type);
    out.append(data);
    append_big_endian(out, crc32(QByteArrayView(out).sliced(start)));
}

// Each row: its filter type, then red, green and blue of each pixel.
QByteArray unfiltered_rows(const QImage &image)
{
    const int w = image.width();
    QByteArray rows(qsizetype(image.height()) * (1 + 3 * qsizetype(w)), Qt::Uninitialized);
    char *out = rows.data();
    for (int y = 0; y < image.height(); ++y) {
        *out++ = FILTER_NONE;
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            *out++ = char(qRed(pixels[x]));
            *out++ = char(qGreen(pixels[x]));
            *out++ = char(qBlue(pixels[x]));
        }
    }
    return rows;
}

} // namespace

QByteArray encode_png(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);

    QByteArray header;
    append_big_endian(header, quint32(rgb.width()));
    append_big_endian(header, quint32(rgb.height()));
    // Bit depth, colour type, then compression, filter method and
    // interlacing, each the standard's only or plain choice.
    const char layout[] = {BIT_DEPTH, COLOUR_TYPE_RGB, 0, 0, 0};
    header.append(layout, sizeof layout);

    // qCompress puts the length of the input before the zlib stream; the
    // PNG holds the stream alone.
    const QByteArray compressed = qCompress(unfiltered_rows(rgb), DEFLATE_LEVEL);
    if (compressed.size() <= 4)
        return {}; // zlib ran out of memory

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", QByteArrayView(compressed).sliced(4));
    append_chunk(png, "IEND", {});
    return png;
}

} // namespace viloris
