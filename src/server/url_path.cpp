// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/url_path.h"

namespace brivanto::server {

std::optional<std::string> decodeURLPath(std::string_view encoded) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out += encoded[i];
      continue;
    }
    // Two characters must follow the "%". For "ab%4" the size is 4; at i=2, i+2=4 is past the end,
    // so the result is nullopt.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int hi = hex(encoded[i + 1]), lo = hex(encoded[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2F", hi=2 and lo=15, so the result is 47, which is "/". Decoding runs once, so "%252F"
    // comes out as "%2F".
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool containsDotDot(std::string_view path) {
  while (true) {
    auto slash = path.find('/');
    // When there is no later "/", substr returns the rest of the path. So "a/../b" and "a/.." are
    // true, while "a..b" is false.
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace brivanto::server
