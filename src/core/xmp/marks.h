// Rating and label as a sidecar holds them.
#pragma once

#include <string>
#include <string_view>

#include "core/xmp/decode.h"

namespace brivanto::xmp {

struct Marks {
  int rating = 0;
  std::string label;
  friend bool operator==(const Marks&, const Marks&) = default;
};

// Reads the rating and label of a sidecar text that scanPacket accepted.
// The element form wins: first "<xmp:Rating>" with -1 or 0 to 5 in the text
// (any other value reads as 0), then an xmp:Rating element of a Description
// under another prefix; only without an element does an xmp:Rating attribute
// count. The label likewise, with references decoded.
Marks readMarks(std::string_view text, const PacketScan& scan);

// -1 and 0 to 5 with white space around; nullopt for anything else.
std::optional<int> parseRatingValue(std::string_view value);

}  // namespace brivanto::xmp
