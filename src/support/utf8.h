// SPDX-License-Identifier: GPL-3.0-or-later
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

// File names are bytes, the page's texts are Unicode. A byte that is not
// part of valid UTF-8 travels as the private-use character U+EF00 + byte
// (U+EF80..U+EFFF); a real U+EF80..U+EFFF in a name travels as the escapes of
// its own three bytes, so the form is lossless. The result is valid UTF-8.
inline constexpr char32_t kByteEscapeBase = 0xEF00;
std::string escapeBytes(std::string_view bytes);
// The inverse of escapeBytes: every U+EF80..U+EFFF becomes its byte.
std::string unescapeBytes(std::string_view text);

// A file name or path made as readable as it can be, for display only:
// each "/"-separated element that is not valid UTF-8 is read as the legacy
// encoding that makes the most sense of it (Windows-1251, KOI8-R or
// Windows-1252, judged by its letters), else with U+FFFD for each bad byte.
std::string readable(std::string_view bytes);

}  // namespace brivanto::utf8
