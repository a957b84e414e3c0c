// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/jpeg/exif_orientation.h"

#include "core/jpeg/exif_tags.h"

namespace brivanto::jpeg {

namespace detail {

// Only integer types are read, and only their first value counts. A missing tag, an empty one, a
// rational or text value, or a number outside 1..8 all give 1.
int orientationOf(const Exiv2::ExifData& data) {
  const auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (it == data.end() || it->count() == 0) return 1;
  const Exiv2::TypeId type = it->typeId();
  if (type != Exiv2::unsignedShort && type != Exiv2::unsignedLong && type != Exiv2::unsignedByte &&
      type != Exiv2::signedShort && type != Exiv2::signedLong) {
    return 1;
  }
  const long value = it->toLong(0);
  return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

}  // namespace detail

int exifOrientation(std::span<const std::uint8_t> tiff) {
  // Empty data gives 1 without touching Exiv2. ExifParser::decode takes a 32-bit length, so larger
  // spans cannot be passed to it.
  if (tiff.empty() || tiff.size() > UINT32_MAX) return 1;
  // This must run before decode, so logging is muted and the XMP lock is installed exactly once.
  detail::initExiv2();
  try {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
    return detail::orientationOf(data);
  } catch (...) {
    // Exiv2 throws on malformed data; an unreadable tag means upright.
    return 1;
  }
}

}  // namespace brivanto::jpeg
