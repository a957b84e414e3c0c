// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/image/sharpness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace brivanto::image {
namespace {

// Rec. 601 luma in 8.8 fixed point: the eye's weighting, cheap per pixel.
std::vector<std::int16_t> luminance(const RGBAImage& p) {
  std::vector<std::int16_t> y(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
  for (int r = 0; r < p.height; ++r) {
    const std::uint8_t* src = p.pixels.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(p.stride);
    std::int16_t* dst = y.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(p.width);
    for (int c = 0; c < p.width; ++c, src += 4) {
      dst[c] = static_cast<std::int16_t>((77 * src[0] + 150 * src[1] + 29 * src[2]) >> 8);
    }
  }
  return y;
}

}  // namespace

double sharpnessScore(const RGBAImage& picture) {
  const int w = picture.width;
  const int h = picture.height;
  if (w < 3 || h < 3) return 0;
  const std::vector<std::int16_t> y = luminance(picture);

  // About 16 tiles across the shorter side: a subject a tenth of the frame
  // wide still fills a tile or two, and a tile holds enough pixels (at the
  // 1/8 decode of a 24 MP frame, about 30 x 30) for a steady variance.
  const int tile = std::max(8, std::min(w, h) / 16);
  const int tilesX = (w - 2 + tile - 1) / tile;
  const int tilesY = (h - 2 + tile - 1) / tile;
  // Second differences along four directions (across, down, and both
  // diagonals) per tile. A tile counts by its weakest direction: a shaken
  // frame keeps the edges that run along the motion crisp, so the Laplacian
  // alone (their sum) would rate it nearly as sharp as a steady one.
  constexpr int kDirections = 4;
  const std::size_t tiles = static_cast<std::size_t>(tilesX) * static_cast<std::size_t>(tilesY);
  std::vector<double> sum(tiles * kDirections);
  std::vector<double> sumSq(tiles * kDirections);
  std::vector<int> count(tiles);

  for (int r = 1; r < h - 1; ++r) {
    const std::int16_t* up = y.data() + static_cast<std::size_t>(r - 1) * w;
    const std::int16_t* mid = up + w;
    const std::int16_t* down = mid + w;
    const std::size_t rowTiles = static_cast<std::size_t>((r - 1) / tile) * tilesX;
    for (int tx = 0; tx < tilesX; ++tx) {
      const int c0 = 1 + tx * tile;
      const int c1 = std::min(w - 1, c0 + tile);
      long long s[kDirections] = {};
      long long s2[kDirections] = {};
      for (int c = c0; c < c1; ++c) {
        const int twice = 2 * mid[c];
        const int d[kDirections] = {
            mid[c - 1] + mid[c + 1] - twice,
            up[c] + down[c] - twice,
            up[c - 1] + down[c + 1] - twice,
            up[c + 1] + down[c - 1] - twice,
        };
        for (int k = 0; k < kDirections; ++k) {
          s[k] += d[k];
          s2[k] += static_cast<long long>(d[k]) * d[k];
        }
      }
      const std::size_t t = rowTiles + static_cast<std::size_t>(tx);
      for (int k = 0; k < kDirections; ++k) {
        sum[t * kDirections + k] += static_cast<double>(s[k]);
        sumSq[t * kDirections + k] += static_cast<double>(s2[k]);
      }
      count[t] += c1 - c0;
    }
  }

  std::vector<double> variance(tiles);
  for (std::size_t t = 0; t < tiles; ++t) {
    const double n = count[t];
    double weakest = std::numeric_limits<double>::infinity();
    for (int k = 0; k < kDirections; ++k) {
      const double mean = sum[t * kDirections + k] / n;
      weakest = std::min(weakest, std::max(0.0, sumSq[t * kDirections + k] / n - mean * mean));
    }
    variance[t] = weakest;
  }
  const std::size_t top = std::max<std::size_t>(1, variance.size() / 32);
  std::partial_sort(variance.begin(), variance.begin() + static_cast<std::ptrdiff_t>(top), variance.end(),
                    std::greater<>());
  double total = 0;
  for (std::size_t i = 0; i < top; ++i) total += variance[i];
  return std::sqrt(total / static_cast<double>(top));
}

}  // namespace brivanto::image
