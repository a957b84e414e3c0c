#include "core/jpeg/segments.h"

#include <fmt/format.h>

namespace brivanto::jpeg {

Result<bool> walkSegments(ByteSource& source, const std::function<Result<Walk>(const Segment&)>& onSegment) {
  auto head = source.read(0, 2);
  if (!head) return fail(head.error());
  if (*head != std::string_view("\xFF\xD8", 2)) return fail("not a JPEG file: no start-of-image marker");
  std::uint64_t pos = 2;
  for (;;) {
    // A marker: 0xFF, possibly repeated as fill, then the marker code.
    auto b = source.read(pos, 2);
    if (!b) return fail(b.error());
    if (b->size() < 2) return fail(fmt::format("unexpected end of data at offset {}", pos));
    if (static_cast<unsigned char>((*b)[0]) != 0xFF)
      return fail(fmt::format("expected a marker at offset {}", pos));
    auto marker = static_cast<std::uint8_t>((*b)[1]);
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    pos += 2;
    if (marker == 0xDA || marker == 0xD9) return false;                  // start of scan, end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length field
    if (marker == 0x00) return fail(fmt::format("invalid marker at offset {}", pos - 2));

    auto len = source.read(pos, 2);
    if (!len) return fail(len.error());
    if (len->size() < 2) return fail(fmt::format("unexpected end of data at offset {}", pos));
    std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>((*len)[0])) << 8) |
                         static_cast<unsigned char>((*len)[1]);
    if (length < 2) return fail(fmt::format("invalid segment length {} at offset {}", length, pos));
    auto next = onSegment(Segment{marker, pos + 2, length - 2});
    if (!next) return fail(next.error());
    if (*next == Walk::Stop) return true;
    pos += length;
  }
}

}  // namespace brivanto::jpeg
