// The orientation recorded in a bare EXIF block (a TIFF stream).
#pragma once

#include <cstdint>
#include <span>

namespace brivanto::thumbs::formats {

// The first value of the Orientation tag when it is an integer from 1 to 8;
// 1 for anything else, including data that does not parse.
int exifOrientation(std::span<const std::uint8_t> tiff);

}  // namespace brivanto::thumbs::formats
