// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/metadata_format.h"

namespace brivanto::app {
namespace {

// Each row runs one value through all three formatters. Shutter is empty for zero and negatives.
// Below one second it shows 1/N, with N = 1/value rounded: 0.8 gives 1.25, so "1/1 s". From one
// second up it shows one decimal. Aperture always prints one decimal, even for zero or negatives.
// Bias is empty only at exactly zero, so 1/250 still gives "+0.0 EV".
TEST(MetadataFormat, DisplayTexts) {
  struct Case {
    double value;
    const char* shutter;
    const char* aperture;
    const char* bias;
  } cases[] = {
      {0, "", "f/0.0", ""},
      {-1, "", "f/-1.0", "-1.0 EV"},
      {1.0 / 250, "1/250 s", "f/0.0", "+0.0 EV"},
      {0.8, "1/1 s", "f/0.8", "+0.8 EV"},
      {1, "1.0 s", "f/1.0", "+1.0 EV"},
      {30, "30.0 s", "f/30.0", "+30.0 EV"},
      {0.3, "1/3 s", "f/0.3", "+0.3 EV"},
      {2.8, "2.8 s", "f/2.8", "+2.8 EV"},
      {-2.0 / 3, "", "f/-0.7", "-0.7 EV"},
      {-1.0 / 30, "", "f/-0.0", "-0.0 EV"},
      // Ties go to the even digit on the exact binary value: 0.25 and 1.25 are
      // exact ties, 0.35 is stored just below one, 1.35 and 0.45 just above.
      {0.25, "1/4 s", "f/0.2", "+0.2 EV"},
      {1.25, "1.2 s", "f/1.2", "+1.2 EV"},
      {0.35, "1/3 s", "f/0.3", "+0.3 EV"},
      {1.35, "1.4 s", "f/1.4", "+1.4 EV"},
      {0.45, "1/2 s", "f/0.5", "+0.5 EV"},
      // 1/0.4 is 2.5: the denominator rounds half away from zero.
      {0.4, "1/3 s", "f/0.4", "+0.4 EV"},
  };
  for (const auto& c : cases) {
    // The rows have no names of their own, so the trace tags any failing expectation with the
    // value under test.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(formatShutter(c.value), c.shutter);
    EXPECT_EQ(formatAperture(c.value), c.aperture);
    EXPECT_EQ(formatExposureBias(c.value), c.bias);
  }
}

// The offset is added to the UTC instant to get the wall time, and is written as ±HH:MM, or Z when
// it is zero. The last row shows that the shift can roll the date into the next year. A missing
// time prints the zero time in UTC.
TEST(MetadataFormat, CaptureTimeIsRFC3339WithItsOffset) {
  using namespace std::chrono;
  auto instant = sys_days(2024y / 5 / 1) + 11h + 3min + 22s;
  struct Case {
    std::optional<image::CaptureTime> time;
    const char* want;
  } cases[] = {
      {std::nullopt, "0001-01-01T00:00:00Z"},
      {image::CaptureTime{instant, 3h}, "2024-05-01T14:03:22+03:00"},
      {image::CaptureTime{instant, 0s}, "2024-05-01T11:03:22Z"},
      {image::CaptureTime{instant, -(5h + 30min)}, "2024-05-01T05:33:22-05:30"},
      {image::CaptureTime{sys_days(2023y / 12 / 31) + 23h, 3h}, "2024-01-01T02:00:00+03:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatRFC3339(c.time), c.want);
}

}  // namespace
}  // namespace brivanto::app
