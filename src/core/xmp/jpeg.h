// Finding the XMP packet a JPEG file carries in its header segments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/jpeg/byte_source.h"
#include "support/error.h"

namespace brivanto::xmp {

using jpeg::ByteSource;
using jpeg::FileSource;
using jpeg::MemorySource;

// The 29 bytes that open an XMP APP1 payload: the XMP namespace URI and a zero byte.
inline constexpr std::string_view kXMPIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29};

// Walks the segments from the start of image up to the start of scan (the
// image data is never read) and returns the payload of the first APP1
// segment that begins with kXMPIdentifier; nullopt when there is none.
// Fails when the data is not a well-formed JPEG header.
Result<std::optional<std::string>> findXMPSegment(ByteSource& source);

// The packet text of an XMP payload: from its first "<" to the end, trailing
// zero bytes removed; nullopt when it holds no "<".
std::optional<std::string_view> packetText(std::string_view payload);

}  // namespace brivanto::xmp
