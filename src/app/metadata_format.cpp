// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/metadata_format.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brivanto::app {
namespace {

// glibc's printf rounds the exact binary value, ties to even.
template <typename... Args>
std::string printf(const char* format, Args... args) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, format, args...);
  if (n < 0) return "";
  // snprintf reports the full length without the terminator; text that did not fit in 64 bytes is
  // written again into a string one byte longer, then trimmed to n.
  if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::string formatShutter(double seconds) {
  // Written as a negation so that NaN, for which every comparison is false, also yields "".
  if (!(seconds > 0)) return "";
  if (seconds >= 1) return printf("%.1f s", seconds);
  // Rounded before printing: 0.004 s gives 1/0.004 = 250, so "1/250 s".
  return printf("1/%.0f s", std::round(1 / seconds));  // halves away from zero
}

std::string formatAperture(double fNumber) {
  return printf("f/%.1f", fNumber);
}

std::string formatExposureBias(double ev) {
  if (ev == 0) return "";
  return printf("%+.1f EV", ev);
}

std::string formatRFC3339(const std::optional<image::CaptureTime>& t) {
  if (!t) return "0001-01-01T00:00:00Z";
  using namespace std::chrono;
  // The wall-clock time at the camera: 11:03:22Z with a +03:00 offset prints as 14:03:22.
  auto local = t->instant + t->utcOffset;
  auto day = floor<days>(local);
  year_month_day ymd(day);
  hh_mm_ss hms(local - day);
  std::string out = printf("%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                           static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                           static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                           static_cast<long>(hms.seconds().count()));
  // An offset of -19800 seconds becomes -330 minutes; the sign is taken first, then the absolute
  // value splits into "-05:30".
  long offset = static_cast<long>(t->utcOffset.count()) / 60;  // whole minutes
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  offset = std::labs(offset);
  return out + printf("%c%02ld:%02ld", sign, offset / 60, offset % 60);
}

}  // namespace brivanto::app
