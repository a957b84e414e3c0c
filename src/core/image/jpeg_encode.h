// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG encoding of developed previews (libjpeg-turbo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image/rgba_image.h"
#include "support/error.h"

namespace brivanto::image {

// A baseline JPEG at `quality` (1-100) with 4:2:0 chroma, from interleaved
// 8-bit pixels of `channels` bytes: 3 (R, G, B) or 4 (R, G, B, ignored alpha).
Result<std::vector<std::uint8_t>> encodeJPEG(const std::uint8_t* pixels, int width, int height,
                                             std::size_t stride, int channels, int quality);

inline Result<std::vector<std::uint8_t>> encodeJPEG(const RGBAImage& img, int quality) {
  return encodeJPEG(img.pixels.data(), img.width, img.height, static_cast<std::size_t>(img.stride), 4,
                    quality);
}

}  // namespace brivanto::image
