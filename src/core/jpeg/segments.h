// SPDX-License-Identifier: GPL-3.0-or-later
// The marker segments of a JPEG header, walked from the start of image up to
// the start of scan; the compressed image data is never read. The Exif and
// XMP finders are visitors of this one walk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/jpeg/byte_source.h"
#include "support/error.h"

namespace brivanto::jpeg {

// "unexpected end of JPEG data": the data ends inside the header (a reader
// that holds only the start of a file may read more and walk again).
extern const Error ErrTruncated;

// One segment that has a length field.
struct Segment {
  std::uint8_t marker;          // the code after 0xFF (0xE1 for APP1)
  std::uint64_t payloadOffset;  // just after the length field
  std::size_t payloadLength;    // the length field less its own two bytes
};

enum class Walk { Continue, Stop };

// Calls `onSegment` for each segment in order. Fill bytes (0xFF runs) and
// the markers without a length (TEM, RST0-RST7, a repeated SOI) are stepped
// over. Returns true when the visitor stopped the walk, false when the start
// of scan or the end of image came first. Fails with "not a JPEG file" when
// the data does not open with a start of image, ErrTruncated when it ends
// before the start of scan, when a byte stands where a marker belongs or a
// length is below two, when the source cannot be read, and with the
// visitor's own error. A segment's payload is not checked to be there: a
// visitor that reads it checks.
Result<bool> walkSegments(ByteSource& source, const std::function<Result<Walk>(const Segment&)>& onSegment);

inline bool isStartOfFrame(std::uint8_t marker) {
  // SOF0-SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The identifiers that open the APP1 payloads of an Exif block and of an XMP
// packet.
inline constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};
inline constexpr std::string_view kXMPIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29};

// The payload (identifier included) of the first APP1 segment that begins
// with `identifier`; nullopt when the header ends without one. Fails as the
// walk does, and with ErrTruncated when that payload runs past the end.
Result<std::optional<std::string>> findAPP1(ByteSource& source, std::string_view identifier);

inline Result<std::optional<std::string>> findExifSegment(ByteSource& source) {
  return findAPP1(source, kExifIdentifier);
}
inline Result<std::optional<std::string>> findXMPSegment(ByteSource& source) {
  return findAPP1(source, kXMPIdentifier);
}

}  // namespace brivanto::jpeg
