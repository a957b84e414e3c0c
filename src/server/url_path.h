// SPDX-License-Identifier: GPL-3.0-or-later
// The file path carried by an image URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivanto::server {

// Decodes percent-escapes exactly once ("+" stays "+"); nullopt when a "%"
// is not followed by two hexadecimal digits.
std::optional<std::string> decodeURLPath(std::string_view encoded);

// True when a "/"-separated element of `path` is "..".
bool containsDotDot(std::string_view path);

}  // namespace brivanto::server
