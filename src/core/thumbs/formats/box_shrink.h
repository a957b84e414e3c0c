// SPDX-License-Identifier: GPL-3.0-or-later
// Shrinking by a whole factor while rows arrive: each output pixel is the
// average of a factor x factor block of source pixels (smaller at the right
// and bottom edges), so a decoder never holds more than a band of rows.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image/rgba_image.h"
#include "core/thumbs/formats/decode.h"

namespace brivanto::thumbs::formats {

// The largest whole factor that keeps the width and the longer side at or
// above the minimums (0: unbounded); 1 when none is asked for or none fits.
// Capped so that a block's sums fit 32 bits.
int shrinkFactor(int width, int height, int minWidth, int minLongSide);

enum class PixelLayout {
  RGB,                // 3 bytes a pixel
  RGBA,               // 4 bytes, straight alpha
  RGBAPremultiplied,  // 4 bytes, colour already multiplied by alpha
};

class BoxShrinker {
 public:
  BoxShrinker(int width, int height, int factor, RGB background);

  // The next source row, top to bottom; `width` pixels in `layout`.
  void addRow(const std::uint8_t* pixels, PixelLayout layout);

  bool complete() const { return rowsIn_ == height_; }
  // The shrunk image; call once, after the last row.
  image::RGBAImage take() { return std::move(out_); }

 private:
  template <PixelLayout L>
  void accumulate(const std::uint8_t* pixels);
  template <PixelLayout L>
  void copyRow(const std::uint8_t* pixels, std::uint8_t* out);
  void emitRow();
  std::uint8_t* nextOutputRow();

  int width_, height_, factor_;
  RGB background_;
  int rowsIn_ = 0;                   // source rows seen
  int rowsInBand_ = 0;               // source rows summed into sums_
  std::vector<std::uint32_t> sums_;  // one output row, 3 sums a pixel
  image::RGBAImage out_;
};

}  // namespace brivanto::thumbs::formats
