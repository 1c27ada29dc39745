#pragma once

#include <QByteArray>

#include <cstdint>

namespace vexal_demo {

// A 24-bit Windows bitmap (BMP) logo: a band of the given colour (0xRRGGBB) with a white
// emblem, on white.
QByteArray logoBitmap(int width, int height, std::uint32_t rgb);

}  // namespace vexal_demo
