// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/image/scale.h"

namespace brivanto::image {

namespace {

// Weights are 8-bit fixed point: finer steps would not show in an 8-bit
// result, and two weights multiplied by a sample still fit in 32 bits.
constexpr std::uint32_t kOne = 256;

struct Tap {
  std::uint32_t i0, i1;  // the two neighbouring source samples
  std::uint32_t w0, w1;  // their weights, summing to kOne
};

// For each target coordinate, the source samples around its centre.
std::vector<Tap> taps(int srcLen, int dstLen) {
  std::vector<Tap> out(static_cast<std::size_t>(dstLen));
  const double scale = static_cast<double>(srcLen) / dstLen;
  const auto last = static_cast<std::uint32_t>(srcLen - 1);
  for (int d = 0; d < dstLen; ++d) {
    const double s = (d + 0.5) * scale - 0.5;
    Tap t{0, 0, kOne, 0};
    if (s > 0) {
      const auto i0 = static_cast<std::uint32_t>(s);
      if (i0 >= last) {
        t = {last, last, kOne, 0};
      } else {
        const auto w1 = static_cast<std::uint32_t>(std::lround((s - i0) * kOne));
        t = {i0, i0 + 1, kOne - w1, w1};
      }
    }
    out[static_cast<std::size_t>(d)] = t;
  }
  return out;
}

// Separable: each source row that is needed is resampled horizontally once
// (kept at 16 bits), then pairs of such rows are blended vertically.
template <int C>
void scaleRows(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcStride, std::uint8_t* dst,
               int dstWidth, int dstHeight, std::size_t dstStride) {
  const std::vector<Tap> xs = taps(srcWidth, dstWidth);
  const std::vector<Tap> ys = taps(srcHeight, dstHeight);
  const std::size_t rowLen = static_cast<std::size_t>(dstWidth) * C;
  std::vector<std::uint16_t> rowA(rowLen), rowB(rowLen);
  std::uint16_t* row0 = rowA.data();
  std::uint16_t* row1 = rowB.data();
  std::int64_t have0 = -1, have1 = -1;  // source rows now in row0 and row1

  auto horizontal = [&](std::uint32_t y, std::uint16_t* out) {
    const std::uint8_t* in = src + static_cast<std::size_t>(y) * srcStride;
    for (int x = 0; x < dstWidth; ++x) {
      const Tap& t = xs[static_cast<std::size_t>(x)];
      const std::uint8_t* a = in + static_cast<std::size_t>(t.i0) * C;
      const std::uint8_t* b = in + static_cast<std::size_t>(t.i1) * C;
      for (int c = 0; c < C; ++c) out[c] = static_cast<std::uint16_t>(a[c] * t.w0 + b[c] * t.w1);
      out += C;
    }
  };

  for (int dy = 0; dy < dstHeight; ++dy) {
    const Tap& t = ys[static_cast<std::size_t>(dy)];
    if (have0 != t.i0) {
      if (have1 == t.i0) {
        std::swap(row0, row1);
        std::swap(have0, have1);
      } else {
        horizontal(t.i0, row0);
        have0 = t.i0;
      }
    }
    if (have1 != t.i1) {
      horizontal(t.i1, row1);
      have1 = t.i1;
    }
    std::uint8_t* out = dst + static_cast<std::size_t>(dy) * dstStride;
    const std::uint32_t w0 = t.w0, w1 = t.w1;
    for (std::size_t i = 0; i < rowLen; ++i) {
      out[i] = static_cast<std::uint8_t>((row0[i] * w0 + row1[i] * w1 + kOne * kOne / 2) >> 16);
    }
  }
}

}  // namespace

Size fitWithin(int width, int height, int maxDim) {
  if (maxDim <= 0 || (maxDim >= width && maxDim >= height) || width < 1 || height < 1) return {width, height};
  // 64-bit products: a side times maxDim can pass 2^31 for huge inputs.
  if (height > width) {
    return {std::max(static_cast<int>(static_cast<std::int64_t>(width) * maxDim / height), 1), maxDim};
  }
  return {maxDim, std::max(static_cast<int>(static_cast<std::int64_t>(height) * maxDim / width), 1)};
}

void scaleBilinear(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcStride,
                   std::uint8_t* dst, int dstWidth, int dstHeight, std::size_t dstStride, int channels) {
  if (channels == 4) {
    scaleRows<4>(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
  } else {
    scaleRows<3>(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
  }
}

}  // namespace brivanto::image
