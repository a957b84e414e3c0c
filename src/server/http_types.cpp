// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http_types.h"

namespace brivanto::server {

// Scans in the order received, so when a name repeats, the first one wins.
std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (headerNameEquals(k, name)) return v;
  }
  return "";
}

// Case-sensitive lookup; a missing parameter reads the same as an empty one.
std::string HttpRequest::param(std::string_view name) const {
  auto it = query.find(std::string(name));
  return it == query.end() ? "" : it->second;
}

}  // namespace brivanto::server
