// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/xmp/text.h"

#include <cstdint>
#include <optional>

#include "support/utf8.h"

namespace brivanto::xmp {
namespace {

// Written once for each invalid UTF-8 decode step and for each character XML may not hold.
constexpr char32_t kReplacement = 0xFFFD;

// The XML 1.0 Char range: other control characters, the surrogates and U+FFFE/U+FFFF are excluded.
bool inCharacterRange(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) || (r >= 0xE000 && r <= 0xFFFD) ||
         (r >= 0x10000 && r <= 0x10FFFF);
}

// onRune returns true when it has written its own output for r; on false the original width bytes
// are copied, so valid text passes through byte for byte.
template <typename OnRune>
std::string transform(std::string_view s, OnRune onRune) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t width;
    char32_t r = utf8::decode(s, i, width);
    if (r == utf8::kInvalid || !inCharacterRange(r)) {
      utf8::append(out, kReplacement);
    } else if (!onRune(out, r)) {
      out.append(s.substr(i, width));
    }
    i += width;
  }
  return out;
}

// Only a lowercase x marks hex, so "x41" and "65" both give 'A' but "X41" is refused; at most 8
// digits keep v within uint32 in either base.
std::optional<char32_t> parseCharRef(std::string_view body) {
  // body is what stands between "&#" and ";".
  int base = 10;
  if (!body.empty() && body[0] == 'x') {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.empty() || body.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : body) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  // A reference to 0 or to a surrogate such as xD800 is refused, so decodeReferences keeps it as
  // written.
  if (!inCharacterRange(v)) return std::nullopt;
  return v;
}

}  // namespace

// Tab, LF and CR become references because a reader normalizes them to spaces inside attribute
// values.
std::string escapeXML(std::string_view s) {
  return transform(s, [](std::string& out, char32_t r) {
    switch (r) {
      case '&':
        out += "&amp;";
        return true;
      case '<':
        out += "&lt;";
        return true;
      case '>':
        out += "&gt;";
        return true;
      case '"':
        out += "&#34;";
        return true;
      case '\'':
        out += "&#39;";
        return true;
      case '\t':
        out += "&#x9;";
        return true;
      case '\n':
        out += "&#xA;";
        return true;
      case '\r':
        out += "&#xD;";
        return true;
      default:
        return false;
    }
  });
}

// The callback never writes, so only the U+FFFD replacements of transform change the text.
std::string sanitizeXML(std::string_view s) {
  return transform(s, [](std::string&, char32_t) { return false; });
}

// With no ';' after an '&', or an unknown body, the '&' is copied and scanning resumes right after
// it: "a&b;c" comes out unchanged, "&#65;" becomes "A".
std::string decodeReferences(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    std::size_t semi = s.find(';', amp + 1);
    std::string_view body =
        semi == std::string_view::npos ? std::string_view() : s.substr(amp + 1, semi - amp - 1);
    std::optional<char32_t> r;
    if (body == "amp") {
      r = '&';
    } else if (body == "lt") {
      r = '<';
    } else if (body == "gt") {
      r = '>';
    } else if (body == "quot") {
      r = '"';
    } else if (body == "apos") {
      r = '\'';
    } else if (body.size() > 1 && body[0] == '#') {
      r = parseCharRef(body.substr(1));
    }
    if (r) {
      utf8::append(out, *r);
      // r is set only for a non-empty body, which needs a found ';', so semi is valid here.
      i = semi + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

}  // namespace brivanto::xmp
