// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/auth.h"

#include <string>

#include "support/ascii.h"

namespace brivanto::server::auth {
namespace {

// Strips only spaces and tabs from both ends; a value of nothing but blanks comes back empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool hostAllowed(std::string_view host, int port, std::string_view label) {
  std::string h = ascii::toLower(trim(host));
  std::string p = ":" + std::to_string(port);
  if (h == "127.0.0.1" + p || h == "localhost" + p) return true;
  if (!label.empty() && isLabelHost(h, port, label)) return true;
  // Clients leave out the default port.
  return port == 80 && (h == "127.0.0.1" || h == "localhost");
}

bool originAllowed(std::string_view origin, int port, std::string_view label) {
  std::string o = ascii::toLower(trim(origin));
  std::string p = ":" + std::to_string(port);
  if (!label.empty() && o == "http://" + labelHost(label, port)) return true;
  return o == "http://127.0.0.1" + p || o == "http://localhost" + p ||
         (port == 80 && (o == "http://127.0.0.1" || o == "http://localhost"));
}

std::string labelHost(std::string_view label, int port) {
  return std::string(label) + ".localhost:" + std::to_string(port);
}

bool isLabelHost(std::string_view host, int port, std::string_view label) {
  return !label.empty() && ascii::toLower(trim(host)) == labelHost(label, port);
}

bool validLabel(std::string_view label) {
  // 63 is the DNS limit on one label; upper-case letters are refused, not folded.
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool fetchSiteAllowed(std::string_view value) {
  std::string v = ascii::toLower(trim(value));
  return v == "same-origin" || v == "none";
}

bool tokenEquals(std::string_view given, std::string_view want) {
  // A length mismatch sets diff before the loop, and the loop always runs want.size() times; bytes
  // of `given` past its end compare as 0.
  unsigned diff = given.size() == want.size() ? 0u : 1u;
  for (std::size_t i = 0; i < want.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= g ^ static_cast<unsigned char>(want[i]);
  }
  // An empty `want` never matches, even against an empty `given`.
  return diff == 0 && !want.empty();
}

bool validToken(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (!unreserved) return false;
  }
  return true;
}

std::vector<std::string> cookieValues(const std::vector<std::string>& cookieHeaders, std::string_view name) {
  std::vector<std::string> values;
  for (std::string_view header : cookieHeaders) {
    while (!header.empty()) {
      // Each header is split on ';'; pairs with no '=' or another name are skipped, and every
      // match is kept in order, duplicates included.
      auto semi = header.find(';');
      std::string_view pair = trim(header.substr(0, semi));
      header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
      auto eq = pair.find('=');
      if (eq == std::string_view::npos || trim(pair.substr(0, eq)) != name) continue;
      std::string_view value = trim(pair.substr(eq + 1));
      // One pair of surrounding double quotes is removed; a lone quote stays.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      values.emplace_back(value);
    }
  }
  return values;
}

std::string tokenCookie(std::string_view token) {
  // No Domain is set, so the browser keeps the cookie to the one host it came from.
  return std::string(kCookieName) + "=" + std::string(token) + "; HttpOnly; SameSite=Strict; Path=/";
}

}  // namespace brivanto::server::auth
