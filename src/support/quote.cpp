// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/quote.h"

#include <glib.h>

#include <cstdint>

#include "support/utf8.h"

namespace brivanto {
namespace {

using utf8::kInvalid;

// Letters, marks, numbers, punctuation, symbols and the ASCII space: what
// can stand in a quoted text unescaped.
bool isPrint(char32_t r) {
  // The ASCII space is a G_UNICODE_SPACE_SEPARATOR, which the switch refuses, so it is let through
  // first.
  if (r == ' ') return true;
  switch (g_unichar_type(static_cast<gunichar>(r))) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    // Other spaces, such as U+00A0, are escaped so that they stay visible.
    case G_UNICODE_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void appendHex(std::string& out, std::uint32_t v, int digits) {
  static const char* hex = "0123456789abcdef";
  // Writes the low `digits` hex digits, highest first: v 0x1B with 2 digits gives "1b".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(v >> shift) & 0xF];
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width;
    char32_t r = utf8::decode(s, i, width);
    // A byte that does not decode as UTF-8 is shown as \xNN.
    if (r == kInvalid) {
      out += "\\x";
      appendHex(out, static_cast<std::uint8_t>(s[i]), 2);
    } else if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrint(r)) {
      // Printable characters are copied as their original bytes, not re-encoded.
      out.append(s.substr(i, width));
    } else {
      switch (r) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (r < ' ' || r == 0x7F) {
            out += "\\x";
            appendHex(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, r, 4);
          } else {
            out += "\\U";
            appendHex(out, r, 8);
          }
      }
    }
    i += width;
  }
  out += '"';
  return out;
}

bool needsLogQuoting(std::string_view s) {
  // An empty value is quoted so that "key=" still shows one ("").
  if (s.empty()) return true;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // ASCII bytes are judged directly without decoding: space, '=', '"', controls and DEL would
    // break key=value splitting.
    if (c < 0x80) {
      if (c != '\\' && (c == ' ' || c == '=' || c == '"' || c < 0x20 || c == 0x7F)) return true;
      ++i;
      continue;
    }
    std::size_t width;
    char32_t r = utf8::decode(s, i, width);
    // Beyond ASCII, invalid bytes, any Unicode space such as U+3000, and non-printable characters
    // all force quoting.
    if (r == kInvalid || g_unichar_isspace(static_cast<gunichar>(r)) || !isPrint(r)) return true;
    i += width;
  }
  return false;
}

}  // namespace brivanto
