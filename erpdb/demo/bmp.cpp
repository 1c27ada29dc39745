/*
 * Builds a small logo picture in memory, byte by byte, in the layout a Windows bitmap prescribes.
 * The headers go first, then the pixel rows, and the helpers write header fields low byte first,
 * so the result does not depend on the machine's byte order.
 */
#include "bmp.h"

#include <cstdlib>

namespace vexal_demo {

namespace {

void put16(QByteArray &b, std::uint16_t v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void put32(QByteArray &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

}  // namespace

QByteArray logoBitmap(int width, int height, std::uint32_t rgb)
{
    // Rows are padded to a multiple of four bytes: 120 pixels give 360 and need none, 121 give 363
    // and grow to 364.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = std::uint32_t(rowBytes * height);
    QByteArray b;
    b.reserve(int(54 + pixelBytes));
    b.append("BM");
    put32(b, 54 + pixelBytes);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);  // BITMAPINFOHEADER
    put32(b, std::uint32_t(width));
    put32(b, std::uint32_t(height));  // positive: rows bottom-up
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);  // no compression
    put32(b, pixelBytes);
    put32(b, 2835);  // 72 dpi
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);

    const int cx = width / 2, cy = height / 2, r = height / 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool band = y >= height / 6 && y < height - height / 6;
            const int dx = x - cx, dy = y - cy;
            // The emblem is a disc with a diagonal stripe of the band's colour left through it.
            const bool emblem = dx * dx + dy * dy <= r * r && std::abs(dx - dy) > r / 3;
            const std::uint32_t c = band && !emblem ? rgb : 0xffffff;
            b.append(char(c & 0xff));  // blue, green, red
            b.append(char((c >> 8) & 0xff));
            b.append(char((c >> 16) & 0xff));
        }
        for (int pad = width * 3; pad < rowBytes; ++pad)
            b.append('\0');
    }
    return b;
}

}  // namespace vexal_demo
