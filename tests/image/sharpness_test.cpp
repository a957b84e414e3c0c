// SPDX-License-Identifier: GPL-3.0-or-later
// The sharpness score ranks the sharp frame of a burst first, whether the
// whole frame is sharp or only a small subject on a blurred background.
#include "core/image/sharpness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace brivanto::image {
namespace {

constexpr int kW = 480;
constexpr int kH = 320;

// A scene with edges at every scale: overlapping discs and boxes of random
// colours over a fine random texture, the same for every seed.
RGBAImage scene(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  RGBAImage img = RGBAImage::make(kW, kH);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    const int v = 96 + byte(rng) / 4;
    img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = static_cast<std::uint8_t>(v);
    img.pixels[i + 3] = 255;
  }
  std::uniform_int_distribution<int> x(0, kW - 1), y(0, kH - 1), size(4, 60);
  for (int shape = 0; shape < 120; ++shape) {
    const int cx = x(rng), cy = y(rng), s = size(rng);
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                                 static_cast<std::uint8_t>(byte(rng))};
    const bool disc = shape % 2 == 0;
    for (int r = std::max(0, cy - s); r < std::min(kH, cy + s); ++r) {
      for (int c = std::max(0, cx - s); c < std::min(kW, cx + s); ++c) {
        if (disc && (r - cy) * (r - cy) + (c - cx) * (c - cx) > s * s) continue;
        std::uint8_t* p = &img.pixels[static_cast<std::size_t>(r) * img.stride + static_cast<std::size_t>(c) * 4];
        std::copy(rgb, rgb + 3, p);
      }
    }
  }
  return img;
}

// One pass of a 1-D kernel along rows (dx = 1) or columns, edges clamped.
RGBAImage convolve(const RGBAImage& in, const std::vector<double>& kernel, bool alongRows) {
  RGBAImage out = in;
  const int radius = static_cast<int>(kernel.size() / 2);
  for (int r = 0; r < in.height; ++r) {
    for (int c = 0; c < in.width; ++c) {
      for (int ch = 0; ch < 3; ++ch) {
        double acc = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int rr = alongRows ? r : std::clamp(r + k, 0, in.height - 1);
          const int cc = alongRows ? std::clamp(c + k, 0, in.width - 1) : c;
          acc += kernel[static_cast<std::size_t>(k + radius)] *
                 in.pixels[static_cast<std::size_t>(rr) * in.stride + static_cast<std::size_t>(cc) * 4 + ch];
        }
        out.pixels[static_cast<std::size_t>(r) * out.stride + static_cast<std::size_t>(c) * 4 + ch] =
            static_cast<std::uint8_t>(std::clamp(std::lround(acc), 0L, 255L));
      }
    }
  }
  return out;
}

RGBAImage gaussian(const RGBAImage& in, double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> k(static_cast<std::size_t>(2 * radius + 1));
  double total = 0;
  for (int i = -radius; i <= radius; ++i) total += k[static_cast<std::size_t>(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& v : k) v /= total;
  return convolve(convolve(in, k, true), k, false);
}

// A camera moved sideways during the exposure: a 9-pixel box along rows.
RGBAImage motion9(const RGBAImage& in) {
  return convolve(in, std::vector<double>(9, 1.0 / 9), true);
}

// `background` with an 80 x 80 square of `sharp` pasted in: a sharp small
// subject, one twenty-fourth of the frame, on a blurred background.
RGBAImage withSharpSubject(const RGBAImage& background, const RGBAImage& sharp) {
  RGBAImage out = background;
  for (int r = 140; r < 220; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * out.stride + 300 * 4;
    std::copy_n(sharp.pixels.begin() + static_cast<std::ptrdiff_t>(at), 80 * 4,
                out.pixels.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

struct Blur {
  std::string name;
  RGBAImage (*apply)(const RGBAImage&);
};

const Blur kBlurs[] = {
    {"gaussian 0.7", [](const RGBAImage& i) { return gaussian(i, 0.7); }},
    {"gaussian 1.5", [](const RGBAImage& i) { return gaussian(i, 1.5); }},
    {"gaussian 3", [](const RGBAImage& i) { return gaussian(i, 3); }},
    {"motion 9 px", motion9},
};

TEST(SharpnessTest, TheSharpFrameOfEachBurstRanksFirst) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("scene " + std::to_string(seed));
    const RGBAImage sharp = scene(seed);
    const double sharpScore = sharpnessScore(sharp);
    std::vector<RGBAImage> blurred;
    for (const Blur& b : kBlurs) blurred.push_back(b.apply(sharp));

    for (std::size_t i = 0; i < blurred.size(); ++i) {
      SCOPED_TRACE(kBlurs[i].name);
      // A whole-frame burst: the sharp frame above each blurred copy.
      EXPECT_GT(sharpScore, sharpnessScore(blurred[i]));
      // A burst where only the subject is sharp in the best frame: it beats
      // every frame blurred all over, however lightly.
      const double subject = sharpnessScore(withSharpSubject(blurred[i], sharp));
      for (std::size_t j = 0; j < blurred.size(); ++j) {
        SCOPED_TRACE("against " + kBlurs[j].name);
        EXPECT_GT(subject, sharpnessScore(blurred[j]));
      }
    }
    // Stronger blur, lower score.
    EXPECT_GT(sharpnessScore(blurred[0]), sharpnessScore(blurred[1]));
    EXPECT_GT(sharpnessScore(blurred[1]), sharpnessScore(blurred[2]));
  }
}

TEST(SharpnessTest, FlatAndTinyPicturesScoreZero) {
  struct Case {
    int w, h;
  } cases[] = {{0, 0}, {2, 40}, {40, 2}, {64, 48}};
  for (const auto& c : cases) {
    RGBAImage flat = RGBAImage::make(c.w, c.h);
    std::fill(flat.pixels.begin(), flat.pixels.end(), std::uint8_t{128});
    EXPECT_EQ(sharpnessScore(flat), 0.0) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace brivanto::image
