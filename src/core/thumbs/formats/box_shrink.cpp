// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/formats/box_shrink.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace brivanto::thumbs::formats {

namespace {

// 4096^2 * 255 still fits 32 bits; an image so wide that it needs more is
// shrunk less here and scaled the rest of the way by the caller.
constexpr int kMaxFactor = 4096;

// x / 255, rounded, for x <= 255 * 255.
inline std::uint32_t div255(std::uint32_t x) {
  // An exact rounded division for this range. Tracing 255*255: 65025 + 128 = 65153; 65153 >> 8 =
  // 254; (65153 + 254) >> 8 = 255.
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// RGB is copied as is. Straight alpha is blended as (c*a + bg*(255-a))/255, so red 200 at a=128
// over bg 0 gives 100. Premultiplied colour adds bg*(255-a)/255, capped at 255. Full opacity skips
// both.
template <PixelLayout L>
inline void opaque(const std::uint8_t* p, RGB bg, std::uint32_t& r, std::uint32_t& g, std::uint32_t& b) {
  if constexpr (L == PixelLayout::RGB) {
    r = p[0], g = p[1], b = p[2];
  } else {
    const std::uint32_t a = p[3];
    if (a == 255) {
      r = p[0], g = p[1], b = p[2];
    } else if constexpr (L == PixelLayout::RGBA) {
      const std::uint32_t t = 255 - a;
      r = div255(p[0] * a + bg.r * t), g = div255(p[1] * a + bg.g * t), b = div255(p[2] * a + bg.b * t);
    } else {
      const std::uint32_t t = 255 - a;
      r = std::min<std::uint32_t>(p[0] + div255(bg.r * t), 255);
      g = std::min<std::uint32_t>(p[1] + div255(bg.g * t), 255);
      b = std::min<std::uint32_t>(p[2] + div255(bg.b * t), 255);
    }
  }
}

constexpr int bytesPerPixel(PixelLayout l) {
  return l == PixelLayout::RGB ? 3 : 4;
}

}  // namespace

// The factor is the smallest of the ratios asked for, clamped to 1..4096. At 6000x4000, minWidth
// 300 gives 20, and adding minLongSide 500 gives min(20, 12) = 12. A minimum larger than the image
// gives 0, which the clamp raises to 1.
int shrinkFactor(int width, int height, int minWidth, int minLongSide) {
  if (width < 1 || height < 1 || (minWidth <= 0 && minLongSide <= 0)) return 1;
  int factor = std::numeric_limits<int>::max();
  if (minWidth > 0) factor = std::min(factor, width / minWidth);
  if (minLongSide > 0) factor = std::min(factor, std::max(width, height) / minLongSide);
  return std::clamp(factor, 1, kMaxFactor);
}

// Output sides round up, so edge blocks are partial: width 10 with factor 4 makes 3 columns, the
// last 2 pixels wide. Output is always 4 bytes a pixel with opaque alpha. Running sums exist only
// when shrinking.
BoxShrinker::BoxShrinker(int width, int height, int factor, RGB background)
    : width_(width), height_(height), factor_(std::max(factor, 1)), background_(background) {
  const int outWidth = (width + factor_ - 1) / factor_;
  const int outHeight = (height + factor_ - 1) / factor_;
  // Rows are appended as they are made, so a file that claims a huge size
  // but ends early costs only what it delivered.
  out_.width = outWidth;
  out_.height = outHeight;
  out_.stride = outWidth * 4;
  if (factor_ > 1) sums_.assign(static_cast<std::size_t>(outWidth) * 3, 0);
}

template <PixelLayout L>
void BoxShrinker::copyRow(const std::uint8_t* pixels, std::uint8_t* out) {
  for (int x = 0; x < width_; ++x, pixels += bytesPerPixel(L), out += 4) {
    std::uint32_t r, g, b;
    opaque<L>(pixels, background_, r, g, b);
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = 255;
  }
}

template <PixelLayout L>
void BoxShrinker::accumulate(const std::uint8_t* pixels) {
  std::uint32_t* sum = sums_.data();
  // Each output column has three running sums, which keep growing over the rows of the current
  // band.
  for (int x0 = 0; x0 < width_; x0 += factor_, sum += 3) {
    const int x1 = std::min(x0 + factor_, width_);
    std::uint32_t sr = 0, sg = 0, sb = 0;
    for (int x = x0; x < x1; ++x, pixels += bytesPerPixel(L)) {
      std::uint32_t r, g, b;
      opaque<L>(pixels, background_, r, g, b);
      sr += r, sg += g, sb += b;
    }
    sum[0] += sr, sum[1] += sg, sum[2] += sb;
  }
}

// Growing the buffer can move it, so a row pointer is valid only until the next call.
std::uint8_t* BoxShrinker::nextOutputRow() {
  const std::size_t stride = static_cast<std::size_t>(out_.stride);
  out_.pixels.resize(out_.pixels.size() + stride);
  return out_.pixels.data() + out_.pixels.size() - stride;
}

void BoxShrinker::emitRow() {
  std::uint8_t* out = nextOutputRow();
  const std::uint32_t* sum = sums_.data();
  for (int x0 = 0; x0 < width_; x0 += factor_, sum += 3, out += 4) {
    // n is the block's true pixel count. A full block holds factor squared pixels, and an edge
    // block with 2 columns over 3 rows holds 6. Adding n/2 rounds the average to nearest.
    const auto n = static_cast<std::uint32_t>((std::min(x0 + factor_, width_) - x0) * rowsInBand_);
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    out[3] = 255;
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  rowsInBand_ = 0;
}

void BoxShrinker::addRow(const std::uint8_t* pixels, PixelLayout layout) {
  // Rows past the declared height are ignored. Each row must hold width pixels in the given
  // layout.
  if (rowsIn_ >= height_) return;
  ++rowsIn_;
  if (factor_ == 1) {
    std::uint8_t* out = nextOutputRow();
    switch (layout) {
      case PixelLayout::RGB:
        copyRow<PixelLayout::RGB>(pixels, out);
        break;
      case PixelLayout::RGBA:
        copyRow<PixelLayout::RGBA>(pixels, out);
        break;
      case PixelLayout::RGBAPremultiplied:
        copyRow<PixelLayout::RGBAPremultiplied>(pixels, out);
        break;
    }
    return;
  }
  switch (layout) {
    case PixelLayout::RGB:
      accumulate<PixelLayout::RGB>(pixels);
      break;
    case PixelLayout::RGBA:
      accumulate<PixelLayout::RGBA>(pixels);
      break;
    case PixelLayout::RGBAPremultiplied:
      accumulate<PixelLayout::RGBAPremultiplied>(pixels);
      break;
  }
  // A band is emitted when it fills or when the last declared row arrives. A height of 10 with
  // factor 4 gives bands of 4, 4 and 2 rows.
  if (++rowsInBand_ == factor_ || rowsIn_ == height_) emitRow();
}

}  // namespace brivanto::thumbs::formats
