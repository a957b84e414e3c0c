// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/image/upright.h"

#include <algorithm>
#include <cstdint>

#include "core/image/orientation.h"

namespace brivanto::image {

// The image is scaled first and turned afterwards, so `size` is in the decoded picture's own
// orientation. For orientations 5 to 8 the result's width and height come out swapped. A size
// equal to the decoded one skips the scaler entirely.
RGBAImage scaledUpright(const RGBAImage& decoded, Size size, int orientation) {
  if (size == Size{decoded.width, decoded.height}) return applyOrientation(decoded, orientation);
  RGBAImage scaled = RGBAImage::make(size.width, size.height);
  scaleBilinear(decoded.pixels.data(), decoded.width, decoded.height,
                static_cast<std::size_t>(decoded.stride), scaled.pixels.data(), scaled.width, scaled.height,
                static_cast<std::size_t>(scaled.stride), 4);
  return applyOrientation(scaled, orientation);
}

RGBAImage scaleToWidthUpright(const RGBAImage& decoded, int fullWidth, int fullHeight, int width,
                              int orientation) {
  // The 64-bit product keeps huge sides from overflowing int, and max guards a zero width. For a
  // full size of 6000 x 4000 at width 256: 4000 * 256 / 6000 = 170.
  const auto height =
      static_cast<int>(static_cast<std::int64_t>(fullHeight) * width / std::max(fullWidth, 1));
  return scaledUpright(decoded, {width, std::max(height, 1)}, orientation);
}

}  // namespace brivanto::image
