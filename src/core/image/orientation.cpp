// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/image/orientation.h"

#include <cstring>

namespace brivanto::image {

// Orientations 5 to 8 are the transposed ones, whose output has width and height exchanged.
bool orientationSwapsDimensions(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

RGBAImage applyOrientation(const RGBAImage& src, int orientation) {
  const int w = src.width;
  const int h = src.height;
  const bool swap = orientationSwapsDimensions(orientation);
  RGBAImage out = RGBAImage::make(swap ? h : w, swap ? w : h);
  constexpr std::size_t c = 4;
  // Source coordinates of output pixel (x, y).
  auto source = [&](int x, int y) -> std::pair<int, int> {
    switch (orientation) {
      case 2:
        return {w - 1 - x, y};
      case 3:
        return {w - 1 - x, h - 1 - y};
      case 4:
        return {x, h - 1 - y};
      case 5:
        return {y, x};
      case 6:
        return {y, h - 1 - x};
      case 7:
        return {w - 1 - y, h - 1 - x};
      case 8:
        return {w - 1 - y, x};
      default:
        return {x, y};
    }
  };
  for (int y = 0; y < out.height; ++y) {
    // Rows in both images are addressed through their stride, so any row padding is skipped rather
    // than read as pixels.
    std::uint8_t* row =
        out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.stride);
    for (int x = 0; x < out.width; ++x) {
      auto [sx, sy] = source(x, y);
      const std::uint8_t* p = src.pixels.data() +
                              static_cast<std::size_t>(sy) * static_cast<std::size_t>(src.stride) +
                              static_cast<std::size_t>(sx) * c;
      // Each pixel is copied as its 4 interleaved bytes, alpha included.
      std::memcpy(row + static_cast<std::size_t>(x) * c, p, c);
    }
  }
  return out;
}

}  // namespace brivanto::image
