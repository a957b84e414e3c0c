// SPDX-License-Identifier: GPL-3.0-or-later
// A bound call's argument array is parsed into a tree whose every level
// costs memory: a body of nothing but "[" would grow the program by a
// hundred times its size. Arguments nest a few levels; deeper is refused
// before parsing.
#pragma once

#include <cstddef>
#include <string_view>

namespace brivanto::app {

inline constexpr std::size_t kMaxJsonNesting = 64;

// True when no array or object in `json` lies more than `limit` levels
// deep (brackets inside strings do not count). Only counts: whether the
// text is JSON at all is for the parser to say.
bool jsonNestingWithin(std::string_view json, std::size_t limit);

}  // namespace brivanto::app
