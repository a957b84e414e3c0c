// SPDX-License-Identifier: GPL-3.0-or-later
// Changing the rating or label of a sidecar written by other software while
// keeping every other byte of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/xmp/decode.h"

namespace brivanto::xmp {

// Returns `text` with the given marks changed where they stand: every
// xmp:Rating (xmp:Label) element or attribute of a Description gets the new
// value; an empty label removes them. A mark that is not there yet is added
// as an attribute of the Description that holds the other mark, else of the
// first Description, else in a new Description. `scan` is scanPacket(text).
std::string rewriteMarks(std::string_view text, const PacketScan& scan, std::optional<int> rating,
                         const std::optional<std::string>& label);

}  // namespace brivanto::xmp
