// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a test in a given time zone (TZ), restoring the previous one.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace brivanto::testing {

class ScopedTZ {
 public:
  explicit ScopedTZ(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTZ() {
    old_ ? (void)::setenv("TZ", old_->c_str(), 1) : (void)::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// POSIX zone three hours east of UTC, without daylight saving.
inline constexpr const char* kThreeHoursEast = "UTC-3";

}  // namespace brivanto::testing
