// SPDX-License-Identifier: GPL-3.0-or-later
// Argument arrays of bound calls from anywhere: every parameter type the
// page's methods take must decode or refuse cleanly, and what decodes must
// come back unchanged through an encode.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_codec.h"

using namespace brivanto::app;
using codec::Json;

namespace {

template <typename T>
void tryDecode(const Json& j) {
  T value{};
  if (!codec::decode(j, value).empty()) return;
  T again{};
  if (!codec::decode(codec::encode(value), again).empty()) std::abort();
  if constexpr (requires { value == again; }) {
    if (!(value == again)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json args = Json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (args.is_discarded() || !args.is_array()) return 0;
  for (const auto& arg : args) {
    tryDecode<bool>(arg);
    tryDecode<int>(arg);
    tryDecode<std::string>(arg);
    tryDecode<std::vector<std::string>>(arg);
    tryDecode<OpenDialogOptions>(arg);
  }
  return 0;
}
