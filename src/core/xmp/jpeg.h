// SPDX-License-Identifier: GPL-3.0-or-later
// The XMP packet a JPEG file carries in its header segments (found by
// jpeg::findXMPSegment).
#pragma once

#include <optional>
#include <string_view>

namespace brivanto::xmp {

// The packet text of an XMP payload: from its first "<" to the end, trailing
// zero bytes removed; nullopt when it holds no "<".
std::optional<std::string_view> packetText(std::string_view payload);

}  // namespace brivanto::xmp
