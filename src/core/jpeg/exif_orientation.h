// SPDX-License-Identifier: GPL-3.0-or-later
// The orientation recorded in a bare EXIF block (a TIFF stream): how a
// picture is turned upright.
#pragma once

#include <cstdint>
#include <span>

namespace brivanto::jpeg {

// The first value of the primary image's Orientation tag when it is an
// integer from 1 to 8; 1 for anything else, including data that does not
// parse.
int exifOrientation(std::span<const std::uint8_t> tiff);

}  // namespace brivanto::jpeg
