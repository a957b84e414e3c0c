// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace brivanto::formats_test {

// "[0]" makes ImageMagick read only the first frame or page. The same pipeline runs twice, once to
// print the size and once to write raw 8-bit RGB, so the byte count must equal width * height * 3;
// for 240 x 160 that is 115200.
RGBPixels referenceDecode(const std::string& path, const std::string& operators) {
  const std::string source = quoted(path + "[0]");
  const std::string pipeline = " -background '#161616' -alpha remove -alpha off " + operators;
  RGBPixels out;
  std::istringstream size(shell("convert " + source + pipeline + " -format '%w %h' info:"));
  size >> out.width >> out.height;
  const std::string bytes = shell("convert " + source + pipeline + " -depth 8 rgb:-");
  out.rgb.assign(bytes.begin(), bytes.end());
  if (out.rgb.size() != static_cast<std::size_t>(out.width) * out.height * 3) {
    ADD_FAILURE() << "reference decode of " << path << " has " << out.rgb.size() << " bytes";
  }
  return out;
}

Difference compare(const image::RGBAImage& image, const RGBPixels& reference) {
  RGBPixels rgb{image.width, image.height, {}};
  rgb.rgb.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
  // Keeps three bytes of every four and drops alpha. This walks the buffer without using stride,
  // so it assumes rows packed at width * 4 bytes.
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    rgb.rgb.insert(rgb.rgb.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                   image.pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  }
  return compare(rgb, reference);
}

Difference compare(const RGBPixels& image, const RGBPixels& reference) {
  Difference d;
  // A size mismatch reports the worst possible difference, so any per-channel bound fails.
  if (image.width != reference.width || image.height != reference.height) return {255, 255};
  double total = 0;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* a = image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3;
    // Indexed with image.width, which is valid only because the sizes were checked equal above.
    const std::uint8_t* b = reference.rgb.data() + static_cast<std::size_t>(y) * image.width * 3;
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(a[x * 3 + c] - b[x * 3 + c]);
        d.max = std::max(d.max, diff);
        total += diff;
      }
    }
  }
  d.mean = total / (static_cast<double>(image.width) * image.height * 3);
  return d;
}

}  // namespace brivanto::formats_test
