// Decoded pixels on their way from a decoder to the thumbnail encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brivanto::thumbs {

// Origin (0, 0), rows packed without padding, `channels` bytes a pixel
// (3: R, G, B; 4: R, G, B, A).
struct Bitmap {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> pixels;

  static Bitmap make(int width, int height, int channels) {
    Bitmap b{width, height, channels, {}};
    b.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                    static_cast<std::size_t>(channels));
    return b;
  }
  std::size_t stride() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels); }
};

}  // namespace brivanto::thumbs
