// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/jpeg/segments.h"

#include <fmt/format.h>

namespace brivanto::jpeg {

// readJPEGExif compares against this object with is() to tell NeedMore from Absent.
const Error ErrTruncated("unexpected end of JPEG data");

namespace {

// Markers that stand alone, without a length field: TEM, RST0-RST7 and SOI.
// EOI (D9) ends the walk before this is asked.
bool hasNoLength(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// Exactly two bytes at `pos`, or ErrTruncated.
Result<std::string_view> twoBytes(ByteSource& source, std::uint64_t pos) {
  // source.read may hand back fewer bytes at the end of the data. A short result becomes
  // ErrTruncated rather than an out-of-range index.
  auto b = source.read(pos, 2);
  if (!b) return fail(b.error());
  if (b->size() < 2) return fail(ErrTruncated);
  return *b;
}

}  // namespace

Result<bool> walkSegments(ByteSource& source, const std::function<Result<Walk>(const Segment&)>& onSegment) {
  auto head = twoBytes(source, 0);
  if (!head) return fail(head.error());
  if (*head != std::string_view("\xFF\xD8", 2)) return fail("not a JPEG file");
  std::uint64_t pos = 2;
  for (;;) {
    // A marker: 0xFF, possibly repeated as fill, then the marker code.
    auto b = twoBytes(source, pos);
    if (!b) return fail(b.error());
    if (static_cast<unsigned char>((*b)[0]) != 0xFF)
      return fail(fmt::format("expected a marker at offset {}", pos));
    auto marker = static_cast<std::uint8_t>((*b)[1]);
    // Another 0xFF is fill: advancing one byte makes the next pair begin at that later 0xFF.
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // FF 00 is a stuffed byte of scan data, never a marker in the header.
    if (marker == 0x00) return fail(fmt::format("invalid marker at offset {}", pos));
    pos += 2;
    if (marker == 0xDA || marker == 0xD9) return false;  // start of scan, end of image
    if (hasNoLength(marker)) continue;

    auto len = twoBytes(source, pos);
    if (!len) return fail(len.error());
    // Big-endian, counting its own two bytes: 0x01 0x00 gives 256, a 254-byte payload at pos + 2.
    std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>((*len)[0])) << 8) |
                         static_cast<unsigned char>((*len)[1]);
    if (length < 2) return fail(fmt::format("invalid segment length {} at offset {}", length, pos));
    auto next = onSegment(Segment{marker, pos + 2, length - 2});
    if (!next) return fail(next.error());
    if (*next == Walk::Stop) return true;
    // pos is at the length field, so this skips field and payload without reading the payload.
    pos += length;
  }
}

Result<std::optional<std::string>> findAPP1(ByteSource& source, std::string_view identifier) {
  std::optional<std::string> found;
  auto walked = walkSegments(source, [&](const Segment& s) -> Result<Walk> {
    // Non-APP1 segments and ones too short for the identifier are passed over unread.
    if (s.marker != 0xE1 || s.payloadLength < identifier.size()) return Walk::Continue;
    // Only the identifier is read first, so a large APP1 of another kind is never copied whole.
    auto id = source.read(s.payloadOffset, identifier.size());
    if (!id) return fail(id.error());
    if (*id != identifier) return Walk::Continue;
    auto payload = source.read(s.payloadOffset, s.payloadLength);
    if (!payload) return fail(payload.error());
    // The walk never checks payloads; a short read here means the data ends inside this segment.
    if (payload->size() < s.payloadLength) return fail(ErrTruncated);
    found = std::string(*payload);
    return Walk::Stop;
  });
  if (!walked) return fail(walked.error());
  // Still nullopt when the walk stopped at start of scan or end of image.
  return found;
}

}  // namespace brivanto::jpeg
