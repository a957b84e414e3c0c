// The marker segments of a JPEG header, walked from the start of image up to
// the start of scan; the compressed image data is never read.
#pragma once

#include <cstdint>
#include <functional>

#include "core/jpeg/byte_source.h"
#include "support/error.h"

namespace brivanto::jpeg {

// One segment that has a length field.
struct Segment {
  std::uint8_t marker;          // the code after 0xFF (0xE1 for APP1)
  std::uint64_t payloadOffset;  // just after the length field
  std::size_t payloadLength;    // the length field less its own two bytes
};

enum class Walk { Continue, Stop };

// Calls `onSegment` for each segment in order. Returns true when the visitor
// stopped the walk, false when the start of scan or the end of image came
// first. Fails when the data is not a well-formed JPEG header (no start of
// image, a byte where a marker belongs, a bad length) or cannot be read, and
// with the visitor's own error.
Result<bool> walkSegments(ByteSource& source, const std::function<Result<Walk>(const Segment&)>& onSegment);

inline bool isStartOfFrame(std::uint8_t marker) {
  // SOF0-SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace brivanto::jpeg
