// SPDX-License-Identifier: GPL-3.0-or-later
// The largest picture the program decodes. No camera comes near it (the
// largest sensors hold about 150 million pixels), so a header that claims
// more is a damaged or hostile file: it is refused before any decoding,
// and a few hundred bytes cannot make the program allocate gigabytes.
#pragma once

#include <cstdint>

namespace brivanto::image {

inline constexpr std::int64_t kMaxImagePixels = 200'000'000;

inline bool exceedsPixelLimit(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width > kMaxImagePixels / height;
}

}  // namespace brivanto::image
