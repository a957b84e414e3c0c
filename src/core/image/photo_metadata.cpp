// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/image/photo_metadata.h"

#include <ctime>

namespace brivanto::image {

// tm_gmtoff is the local zone's offset in seconds at that instant, daylight saving included (7200
// for UTC+2). If localtime_r fails, the offset stays 0.
CaptureTime localCaptureTime(std::chrono::sys_seconds instant) {
  std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
  std::tm local{};
  long offset = 0;
  if (localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
  return CaptureTime{instant, std::chrono::seconds(offset)};
}

std::string cleanCameraText(std::string_view field) {
  // find returns npos when there is no NUL, and substr then keeps the whole field. An all-blank
  // field ends up empty.
  field = field.substr(0, field.find('\0'));
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!field.empty() && blank(field.front())) field.remove_prefix(1);
  while (!field.empty() && blank(field.back())) field.remove_suffix(1);
  return std::string(field);
}

}  // namespace brivanto::image
