// SPDX-License-Identifier: GPL-3.0-or-later
// 8-bit RGBA pixels: the in-memory form of a decoded picture on its way to
// the scaler and the JPEG encoder (thumbnails, PNG/TIFF/HEIF renderings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brivanto::image {

// Origin (0, 0); rows of `stride` bytes, 4 bytes a pixel in R, G, B, A order.
struct RGBAImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> pixels;

  static RGBAImage make(int width, int height) {
    RGBAImage img;
    img.width = width;
    img.height = height;
    img.stride = width * 4;
    img.pixels.resize(static_cast<std::size_t>(img.stride) * static_cast<std::size_t>(height));
    return img;
  }
};

}  // namespace brivanto::image
