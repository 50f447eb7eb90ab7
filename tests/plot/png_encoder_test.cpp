#include "plot/png_encoder.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace viloris {
namespace {

// Every pixel read back as written, by Qt's own reader (libpng, which also
// checks each chunk's CRC), for images of odd sizes, antialiased drawing
// and an alpha channel that the file leaves out.
TEST(PngEncoder, QtReadsBackEveryPixel)
{
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(317, 211)}) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(0x12, 0x34, 0x56, 0x80));
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(0xD5, 0x5E, 0x00));
            painter.drawEllipse(QRectF(QPointF(0.3, 0.3), QSizeF(size) * 0.7));
        }
        const QByteArray png = encode_png(image);
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG")) << size.width();
        EXPECT_FALSE(decoded.hasAlphaChannel());
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32))
            << size.width();
    }
    EXPECT_TRUE(encode_png(QImage()).isEmpty());
}

} // namespace
} // namespace viloris
