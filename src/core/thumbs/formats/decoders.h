// SPDX-License-Identifier: GPL-3.0-or-later
// The per-format decoders behind decodeFile and decodeBytes.
#pragma once

#include <cstdint>

#include "core/image/image_limits.h"
#include "core/thumbs/formats/decode.h"
#include "core/thumbs/formats/source.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::thumbs::formats {

// More than any camera or scanner delivers (a 600 dpi A2 scan is about
// 140 million pixels); a header claiming more is refused before decoding.
inline constexpr std::int64_t kMaxPixels = image::kMaxImagePixels;

// A decode that must hold this much at once (a whole interlaced PNG, the
// band of a TIFF stored in a few huge strips) is a large one.
inline constexpr std::int64_t kLargeDecodeBytes = std::int64_t{64} << 20;

// While alive, one of the few slots for large decodes, so that several
// large pictures asked for at once are decoded one after another instead
// of adding up. Small decodes take no slot.
class LargeDecodeSlot {
 public:
  LargeDecodeSlot() = default;
  ~LargeDecodeSlot();
  LargeDecodeSlot(const LargeDecodeSlot&) = delete;
  LargeDecodeSlot& operator=(const LargeDecodeSlot&) = delete;

  // Takes a slot when `bytes` is large; the context's error if it ends first.
  Result<void> acquire(std::int64_t bytes, const Context& context);

 private:
  bool held_ = false;
};

Result<DecodedImage> decodePNG(const Source& source, const DecodeRequest& request);
Result<DecodedImage> decodeTIFF(const Source& source, const DecodeRequest& request);
Result<DecodedImage> decodeHEIF(const Source& source, const DecodeRequest& request);

}  // namespace brivanto::thumbs::formats
