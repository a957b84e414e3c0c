// The per-format decoders behind decodeFile and decodeBytes.
#pragma once

#include <cstdint>

#include "core/thumbs/formats/decode.h"
#include "core/thumbs/formats/source.h"

namespace brivanto::thumbs::formats {

// Larger than any camera or scanner delivers (a 600 dpi A2 scan is about
// 140 million pixels); a header claiming more is refused before decoding.
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

Result<DecodedImage> decodePNG(const Source& source, const DecodeRequest& request);
Result<DecodedImage> decodeTIFF(const Source& source, const DecodeRequest& request);
Result<DecodedImage> decodeHEIF(const Source& source, const DecodeRequest& request);

}  // namespace brivanto::thumbs::formats
