// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/json_depth.h"

namespace brivanto::app {

bool jsonNestingWithin(std::string_view json, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : json) {
    if (inString) {
      // Inside a string a backslash makes the next character literal, so in "a\"[" the escaped
      // quote does not close the string and the bracket is not counted.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // An unmatched closer leaves the counter at zero.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace brivanto::app
