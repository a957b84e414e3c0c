// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the rating and label of a packet.
#pragma once

#include <string>
#include <string_view>

#include "core/xmp/decode.h"

namespace brivanto::xmp {

// The rating and label of a packet that scanPacket accepted, from the
// properties of its Descriptions only (what a comment, a CDATA section or a
// nested structure holds does not count). The element form wins: the first
// xmp:Rating element of a Description, under any prefix bound to the XMP
// namespace, with -1 or 0 to 5 (any other value reads as 0); only without
// one does an xmp:Rating attribute count. The label likewise, with
// references decoded.
Marks readMarks(const PacketScan& scan);

// -1 and 0 to 5 with white space around; nullopt for anything else.
std::optional<int> parseRatingValue(std::string_view value);

}  // namespace brivanto::xmp
