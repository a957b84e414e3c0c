/*
 * Builds the literal by walking `s` one UTF-8 sequence at a time. Bytes that do not decode, and
 * characters already in the byte-escape range, are rewritten as one escape character per byte.
 * Other multi-byte sequences are copied unchanged, and single bytes are either escaped for JSON or
 * copied.
 */
#include "shell/browser/json_text.h"

#include <cstdint>

#include "support/utf8.h"

namespace brivanto::shell::browser {

std::string jsonString(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  // The reserve covers the text and its two quotes; escapes can still make the string grow.
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (char32_t r = utf8::decode(s, i, n);
        r == utf8::kInvalid || (r >= utf8::kByteEscapeBase + 0x80 && r <= utf8::kByteEscapeBase + 0xFF)) {
      // The bindings' lossless form for bytes that are not UTF-8.
      for (std::size_t k = 0; k < n; ++k)
        utf8::append(out, utf8::kByteEscapeBase + static_cast<std::uint8_t>(s[i + k]));
      i += n;
      continue;
    }
    // JSON needs no escaping for a valid multi-byte character, so its bytes are copied as they
    // are.
    if (n > 1) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace brivanto::shell::browser
