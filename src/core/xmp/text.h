// SPDX-License-Identifier: GPL-3.0-or-later
// Escaping for the sidecar writer and the reverse for labels read back.
#pragma once

#include <string>
#include <string_view>

namespace brivanto::xmp {

// XML white space: space, tab, line feed, carriage return.
inline bool isXMLSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline std::string_view trimXMLSpace(std::string_view s) {
  while (!s.empty() && isXMLSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isXMLSpace(s.back())) s.remove_suffix(1);
  return s;
}

// XML escaping of text and attribute values: & < > " ' tab LF CR become
// references; bytes that are not UTF-8 and characters outside the XML range
// become U+FFFD.
std::string escapeXML(std::string_view s);

// What a value becomes after a write and a read: the U+FFFD replacements of
// escapeXML, nothing else.
std::string sanitizeXML(std::string_view s);

// Decodes the predefined entities and character references; anything else
// (an unknown entity, a reference to a character XML does not allow) stays
// as written.
std::string decodeReferences(std::string_view s);

}  // namespace brivanto::xmp
