#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brivanto::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at s[i] (i < s.size()). Invalid, truncated,
// overlong and surrogate forms give kInvalid with width 1, so a caller can
// go on byte by byte and replace each bad byte.
char32_t decode(std::string_view s, std::size_t i, std::size_t& width);

// Appends the UTF-8 form of a valid code point.
void append(std::string& out, char32_t r);

}  // namespace brivanto::utf8
