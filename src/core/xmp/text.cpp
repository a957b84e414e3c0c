#include "core/xmp/text.h"

#include <cstdint>
#include <optional>

namespace brivanto::xmp {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; an invalid byte reads as U+FFFD of
// width 1 (overlong forms and surrogates are invalid too).
char32_t decodeRune(std::string_view s, std::size_t i, std::size_t& width) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  width = 1;
  if (c < 0x80) return c;
  std::size_t n;
  char32_t r;
  char32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, r = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, r = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, r = c & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  if (i + n > s.size()) return kReplacement;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return kReplacement;
    r = (r << 6) | (b(k) & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return kReplacement;
  width = n;
  return r;
}

bool inCharacterRange(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) || (r >= 0xE000 && r <= 0xFFFD) ||
         (r >= 0x10000 && r <= 0x10FFFF);
}

void appendUTF8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

template <typename OnRune>
std::string transform(std::string_view s, OnRune onRune) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t width;
    char32_t r = decodeRune(s, i, width);
    if (!inCharacterRange(r) || (r == kReplacement && width == 1)) {
      appendUTF8(out, kReplacement);
    } else if (!onRune(out, r)) {
      out.append(s.substr(i, width));
    }
    i += width;
  }
  return out;
}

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
  if (!inCharacterRange(v)) return std::nullopt;
  return v;
}

}  // namespace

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

std::string sanitizeXML(std::string_view s) {
  return transform(s, [](std::string&, char32_t) { return false; });
}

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
      appendUTF8(out, *r);
      i = semi + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

}  // namespace brivanto::xmp
