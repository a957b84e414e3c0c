// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/formats/box_shrink.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivanto::thumbs::formats {
namespace {

TEST(ShrinkFactor, KeepsBothSidesAtOrAboveTheMinimums) {
  struct Case {
    int width, height, minWidth, minLongSide, factor;
  };
  const Case cases[] = {
      {6000, 4000, 256, 0, 23},     // thumbnail: 261 x 174 before the final scale
      {6000, 4000, 2048, 1365, 2},  // viewer image fitting 2048
      {4000, 6000, 1365, 2048, 2},  //   and its portrait twin
      {300, 200, 256, 0, 1},        // less than twice the minimum: no shrinking
      {100, 50, 256, 0, 1},         // narrower than the minimum: never enlarged here
      {6000, 4000, 0, 0, 1},        // full size asked for
      {1 << 30, 1, 1, 0, 4096},     // capped so a block's sums fit 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shrinkFactor(c.width, c.height, c.minWidth, c.minLongSide), c.factor)
        << c.width << "x" << c.height << " min width " << c.minWidth << " long side " << c.minLongSide;
  }
}

std::vector<std::uint8_t> row(std::initializer_list<std::uint8_t> values) {
  return values;
}

TEST(BoxShrinker, AveragesBlocksIncludingThePartialOnesAtTheEdges) {
  // 3 x 3, factor 2: blocks of 4, 2, 2 and 1 pixels. Red carries the values,
  // green is constant, blue checks rounding (1 and 2 average to 2).
  BoxShrinker shrinker(3, 3, 2, kPageBackground);
  shrinker.addRow(row({0, 7, 1, 10, 7, 2, 20, 7, 1}).data(), PixelLayout::RGB);
  shrinker.addRow(row({30, 7, 1, 40, 7, 2, 50, 7, 2}).data(), PixelLayout::RGB);
  EXPECT_FALSE(shrinker.complete());
  shrinker.addRow(row({60, 7, 0, 70, 7, 1, 80, 7, 9}).data(), PixelLayout::RGB);
  ASSERT_TRUE(shrinker.complete());
  const image::RGBAImage out = shrinker.take();
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 2);
  const std::vector<std::uint8_t> expected = {20, 7, 2, 255, 35, 7, 2, 255,  // (1+2+1+2)/4 = 1.5 -> 2
                                              65, 7, 1, 255, 80, 7, 9, 255};
  EXPECT_EQ(out.pixels, expected);
}

TEST(BoxShrinker, BlendsTransparencyOntoTheBackground) {
  // Straight and premultiplied forms of the same half-transparent colour,
  // then fully transparent and fully opaque pixels; factor 1 and factor 2
  // (where the blend happens before averaging) must agree.
  const std::uint8_t straight[] = {200, 100, 0, 128, 5, 5, 5, 0, 9, 8, 7, 255};
  const std::uint8_t premultiplied[] = {100, 50, 0, 128, 0, 0, 0, 0, 9, 8, 7, 255};
  const std::vector<std::uint8_t> expected = {111, 61, 11, 255, 22, 22, 22, 255, 9, 8, 7, 255};
  for (const auto& [pixels, layout] :
       {std::pair{straight, PixelLayout::RGBA}, std::pair{premultiplied, PixelLayout::RGBAPremultiplied}}) {
    BoxShrinker full(3, 1, 1, kPageBackground);
    full.addRow(pixels, layout);
    EXPECT_EQ(full.take().pixels, expected);

    BoxShrinker halved(3, 1, 2, kPageBackground);
    halved.addRow(pixels, layout);
    const std::vector<std::uint8_t> averaged = {67, 42, 17, 255, 9, 8, 7, 255};  // (111+22)/2 -> 67
    EXPECT_EQ(halved.take().pixels, averaged);
  }
}

}  // namespace
}  // namespace brivanto::thumbs::formats
