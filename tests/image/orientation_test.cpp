// SPDX-License-Identifier: GPL-3.0-or-later
// Turning pixels upright: every EXIF orientation, from packed rows and from
// rows padded past the picture's width.
#include "core/image/orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace brivanto::image {
namespace {

// A 3 x 2 picture whose pixels hold 10 * y + x in every channel; a padded
// row ends in bytes of 0xEE that must never reach the output.
RGBAImage numbered(int stride) {
  RGBAImage img;
  img.width = 3;
  img.height = 2;
  img.stride = stride;
  img.pixels.assign(static_cast<std::size_t>(stride) * 2, 0xEE);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 4; ++c)
        img.pixels[static_cast<std::size_t>(y * stride + x * 4 + c)] = static_cast<std::uint8_t>(10 * y + x);
  return img;
}

TEST(OrientationTest, EveryOrientationMapsEveryPixelWhateverTheStride) {
  struct Case {
    int orientation;
    int width, height;
    std::vector<int> rows;  // output values, row by row
  } cases[] = {
      {1, 3, 2, {0, 1, 2, 10, 11, 12}},  {2, 3, 2, {2, 1, 0, 12, 11, 10}}, {3, 3, 2, {12, 11, 10, 2, 1, 0}},
      {4, 3, 2, {10, 11, 12, 0, 1, 2}},  {5, 2, 3, {0, 10, 1, 11, 2, 12}}, {6, 2, 3, {10, 0, 11, 1, 12, 2}},
      {7, 2, 3, {12, 2, 11, 1, 10, 0}},  {8, 2, 3, {2, 12, 1, 11, 0, 10}}, {0, 3, 2, {0, 1, 2, 10, 11, 12}},
      {-3, 3, 2, {0, 1, 2, 10, 11, 12}},
  };
  for (int stride : {12, 20}) {
    const RGBAImage src = numbered(stride);
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "stride " << stride << ", orientation " << c.orientation);
      const RGBAImage out = applyOrientation(src, c.orientation);
      ASSERT_EQ(out.width, c.width);
      ASSERT_EQ(out.height, c.height);
      ASSERT_EQ(out.stride, c.width * 4);
      ASSERT_EQ(out.pixels.size(),
                static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(out.height));
      std::vector<int> values;
      for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        for (std::size_t ch = 1; ch < 4; ++ch)
          EXPECT_EQ(out.pixels[i + ch], out.pixels[i]) << "pixel " << i / 4;
        values.push_back(out.pixels[i]);
      }
      EXPECT_EQ(values, c.rows);
      EXPECT_EQ(orientationSwapsDimensions(c.orientation), c.width == 2);
    }
  }
}

}  // namespace
}  // namespace brivanto::image
