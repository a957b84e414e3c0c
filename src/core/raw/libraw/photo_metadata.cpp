/*
 * Pairs a capture instant with the UTC offset the system's local time zone gives it, using offset
 * 0 when conversion fails.
 */
#include "core/raw/libraw/photo_metadata.h"

#include <ctime>

namespace brivanto::raw {

CaptureTime localCaptureTime(std::chrono::sys_seconds instant) {
  std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
  std::tm local{};
  long offset = 0;
  if (localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
  return CaptureTime{instant, std::chrono::seconds(offset)};
}

}  // namespace brivanto::raw
