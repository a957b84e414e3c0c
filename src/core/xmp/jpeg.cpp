#include "core/xmp/jpeg.h"

#include <fmt/format.h>

#include "core/jpeg/segments.h"

namespace brivanto::xmp {

Result<std::optional<std::string>> findXMPSegment(ByteSource& source) {
  std::optional<std::string> found;
  auto walked = jpeg::walkSegments(source, [&](const jpeg::Segment& s) -> Result<jpeg::Walk> {
    if (s.marker != 0xE1 || s.payloadLength < kXMPIdentifier.size()) return jpeg::Walk::Continue;
    auto id = source.read(s.payloadOffset, kXMPIdentifier.size());
    if (!id) return fail(id.error());
    if (*id != kXMPIdentifier) return jpeg::Walk::Continue;
    auto payload = source.read(s.payloadOffset, s.payloadLength);
    if (!payload) return fail(payload.error());
    if (payload->size() < s.payloadLength) {
      return fail(fmt::format("unexpected end of data in segment at offset {}", s.payloadOffset - 4));
    }
    found = std::string(*payload);
    return jpeg::Walk::Stop;
  });
  if (!walked) return fail(walked.error());
  return found;
}

std::optional<std::string_view> packetText(std::string_view payload) {
  std::size_t lt = payload.find('<');
  if (lt == std::string_view::npos) return std::nullopt;
  std::string_view text = payload.substr(lt);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

}  // namespace brivanto::xmp
