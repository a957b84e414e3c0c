// SPDX-License-Identifier: GPL-3.0-or-later
// Reference decodes and fixtures made by the peer tools (ImageMagick,
// libheif's command-line tools, exiftool).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/rgba_image.h"
#include "testsupport/shell.h"

namespace brivanto::formats_test {

using testsupport::have;
using testsupport::quoted;
using testsupport::shell;

struct RGBPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// ImageMagick's decode of the first image, transparency blended onto #161616,
// after the extra operators given (for example "-scale 25%").
RGBPixels referenceDecode(const std::string& path, const std::string& operators = "");

struct Difference {
  int max = 0;
  double mean = 0;
};
// Per channel; different sizes give the largest difference.
Difference compare(const image::RGBAImage& image, const RGBPixels& reference);
Difference compare(const RGBPixels& image, const RGBPixels& reference);

}  // namespace brivanto::formats_test
