// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/xmp/jpeg.h"

namespace brivanto::xmp {

// Skips every byte before the first '<'; zero bytes are cut only at the end, so a zero byte inside
// the text stays.
std::optional<std::string_view> packetText(std::string_view payload) {
  std::size_t lt = payload.find('<');
  if (lt == std::string_view::npos) return std::nullopt;
  std::string_view text = payload.substr(lt);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

}  // namespace brivanto::xmp
