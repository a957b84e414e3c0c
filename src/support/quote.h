// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace brivanto {

// `s` in double quotes for a message: backslash, double quote and
// non-printable characters escaped (\n, \t, \x00, \u00a0, ...); invalid UTF-8
// bytes as \xNN; printable non-ASCII (Cyrillic, accents) kept as is.
std::string quote(std::string_view s);

// True when `s` needs quoting as a key=value log value (empty, spaces, '=',
// quotes or anything non-printable).
bool needsLogQuoting(std::string_view s);

}  // namespace brivanto
