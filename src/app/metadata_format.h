// SPDX-License-Identifier: GPL-3.0-or-later
// Display texts of photo metadata. Every decimal is the correctly rounded
// form of the double's exact value, ties to even.
#pragma once

#include <optional>
#include <string>

#include "core/image/photo_metadata.h"

namespace brivanto::app {

// "1/250 s", "1.0 s", "" for zero or less.
std::string formatShutter(double seconds);
// "f/2.8"; "f/0.0" when unknown (the page hides it).
std::string formatAperture(double fNumber);
// "-0.7 EV", "+1.0 EV"; "" for zero.
std::string formatExposureBias(double ev);
// RFC 3339 with the offset ("2024-05-01T14:03:22+03:00", "Z" for zero);
// the zero time "0001-01-01T00:00:00Z" for nullopt.
std::string formatRFC3339(const std::optional<image::CaptureTime>& t);

}  // namespace brivanto::app
