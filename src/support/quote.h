#pragma once

#include <string>
#include <string_view>

namespace brivanto {

// Go's %q for a string: double quotes around it; backslash, double quote and
// non-printable characters escaped (\n, \t, \x00, \u00a0, ...); invalid UTF-8
// bytes as \xNN; printable non-ASCII (Cyrillic, accents) kept as is.
std::string goQuote(std::string_view s);

// True when `s` needs quoting as a key=value log value (empty, spaces, '=',
// quotes or anything non-printable).
bool needsLogQuoting(std::string_view s);

}  // namespace brivanto
