// SPDX-License-Identifier: GPL-3.0-or-later
// Size fitting and approximate bilinear scaling of interleaved 8-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivanto::image {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The size that fits width x height into maxDim x maxDim, keeping the aspect
// ratio (integer division, no side below 1) and never enlarging. maxDim <= 0,
// an image that already fits, or an empty one keep their size.
Size fitWithin(int width, int height, int maxDim);

// Scales the whole source onto the whole target, `channels` (3 or 4) bytes a
// pixel. Each target pixel blends the 2x2 source pixels around its centre.
void scaleBilinear(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcStride,
                   std::uint8_t* dst, int dstWidth, int dstHeight, std::size_t dstStride, int channels);

}  // namespace brivanto::image
