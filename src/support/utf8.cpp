// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/utf8.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <optional>

namespace brivanto::utf8 {

// Reads the lead byte's high bits to get the sequence length n and its payload bits, then adds six
// bits from each continuation byte. width stays 1 until the whole sequence checks out. Example: D0
// 96 gives n=2 and r=0x10, then (0x10<<6)|0x16 = 0x416.
char32_t decode(std::string_view s, std::size_t i, std::size_t& width) {
  // Bytes are read as unsigned, so the masks and comparisons see 0x80..0xFF rather than negative
  // chars.
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  std::uint8_t c = b(0);
  width = 1;
  if (c < 0x80) return c;
  std::size_t n;
  char32_t r, min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, r = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, r = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, r = c & 0x07, min = 0x10000;
  } else {
    // A continuation byte (10xxxxxx) or a lead byte for five or more bytes cannot start a
    // sequence.
    return kInvalid;
  }
  // A sequence cut off by the end of s is invalid; it is never read past the end.
  if (i + n > s.size()) return kInvalid;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return kInvalid;
    r = (r << 6) | (b(k) & 0x3F);
  }
  // min rejects overlong forms. C0 AF builds r=0x2F, which is below 0x80, so it is invalid even
  // though its bits are well formed. Values past U+10FFFF and the UTF-16 surrogate range are
  // refused too.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return kInvalid;
  width = n;
  return r;
}

// Picks the shortest form by range, and the shifts put the top bits in the lead byte. Example:
// 0x416 gives 0xC0|0x10 = D0, then 0x80|0x16 = 96.
void append(std::string& out, char32_t r) {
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

// Valid sequences are copied unchanged. An invalid byte (n is 1 then), or each byte of a valid
// sequence inside the escape range, becomes one escape. Example: a lone 0x80 becomes U+EF80, which
// is the bytes EE BE 80.
std::string escapeBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n;
    char32_t r = decode(bytes, i, n);
    bool escaped = r == kInvalid || (r >= kByteEscapeBase + 0x80 && r <= kByteEscapeBase + 0xFF);
    if (!escaped) {
      out.append(bytes.substr(i, n));
    } else {
      for (std::size_t k = 0; k < n; ++k)
        append(out, kByteEscapeBase + static_cast<std::uint8_t>(bytes[i + k]));
    }
    i += n;
  }
  return out;
}

// Only U+EF80..U+EFFF turn back into one byte each (U+EF80 - U+EF00 = 0x80). Anything else is
// copied as it stands, including bytes that are not valid UTF-8, which decode reports with width
// 1.
std::string unescapeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    char32_t r = decode(text, i, n);
    if (r >= kByteEscapeBase + 0x80 && r <= kByteEscapeBase + 0xFF) {
      out += static_cast<char>(r - kByteEscapeBase);
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

namespace {

bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n;
    if (decode(s, i, n) == kInvalid) return false;
    i += n;
  }
  return true;
}

enum class Script { None, Latin, Cyrillic };

// Latin means letters below U+0250 and Cyrillic means U+0400..U+052F. A letter of any other script
// is None, so it takes no part in the pair scoring.
Script scriptOf(gunichar c) {
  if (!g_unichar_isalpha(c)) return Script::None;
  if (c < 0x250) return Script::Latin;
  if (c >= 0x400 && c < 0x530) return Script::Cyrillic;
  return Script::None;
}

// How much sense `text` makes as words: letters of one script side by side
// score, a change of script or a capital after a small letter inside a word
// costs, and a run of accented Latin letters earns nothing (Latin words have
// few); symbols that a name rarely holds cost most.
int plausibility(const std::string& text) {
  int score = 0;
  // prev starts at 0, which is not a letter, so the first character can only take the symbol
  // penalty.
  gunichar prev = 0;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    Script s = scriptOf(c), ps = scriptOf(prev);
    // Only non-ASCII characters outside both scripts are penalised, and digits and spaces are
    // exempt. ASCII punctuation costs nothing.
    if (c >= 0x80 && s == Script::None && !g_unichar_isdigit(c) && !g_unichar_isspace(c)) score -= 3;
    if (s != Script::None && ps != Script::None) {
      if (s != ps) {
        score -= 2;
      } else if (s == Script::Latin && c >= 0x80 && prev >= 0x80) {
        // nothing
      } else {
        score += 1;
      }
      if (g_unichar_isupper(c) && g_unichar_islower(prev)) score -= 1;
    }
    prev = c;
  }
  return score;
}

// g_convert allocates its result, which is copied and then freed. Any failure, such as bytes that
// do not fit charset, gives nullopt. written does not count the terminating NUL.
std::optional<std::string> convertFrom(std::string_view bytes, const char* charset) {
  gsize written = 0;
  gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset, nullptr,
                               &written, nullptr);
  if (converted == nullptr) return std::nullopt;
  std::string out(converted, written);
  g_free(converted);
  return out;
}

std::string readableElement(std::string_view element) {
  if (validUTF8(element)) return std::string(element);
  std::optional<std::string> best;
  int bestScore = 0;
  // Only a strictly higher score replaces best, so a tie keeps the charset listed first. bestScore
  // is compared only once best is set, so its starting 0 never decides anything.
  for (const char* charset : {"CP1251", "KOI8-R", "CP1252"}) {
    auto text = convertFrom(element, charset);
    if (!text) continue;
    // A control character means the guess is wrong.
    bool control = false;
    for (const char* p = text->c_str(); *p; p = g_utf8_next_char(p))
      control |= g_unichar_iscntrl(g_utf8_get_char(p));
    if (control) continue;
    int score = plausibility(*text);
    if (!best || score > bestScore) best = std::move(text), bestScore = score;
  }
  if (best) return *best;
  // Reached when every conversion failed or gave a control character.
  std::string out;
  for (std::size_t i = 0; i < element.size();) {
    std::size_t n;
    char32_t r = decode(element, i, n);
    if (r == kInvalid) {
      // The UTF-8 form of U+FFFD.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(element.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace

// Each element is judged on its own and the separators are kept. A trailing slash leaves a final
// empty element, so "a/" comes back as "a/".
std::string readable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (true) {
    auto slash = bytes.find('/');
    out += readableElement(bytes.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    out += '/';
    bytes.remove_prefix(slash + 1);
  }
}

}  // namespace brivanto::utf8
