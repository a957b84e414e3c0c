#include "core/thumbs/formats/exif_orientation.h"

#include <exiv2/exiv2.hpp>

namespace brivanto::thumbs::formats {

int exifOrientation(std::span<const std::uint8_t> tiff) {
  if (tiff.empty()) return 1;
  // Exiv2 reports damaged blocks on standard error; a damaged block here only
  // means "upright", so those reports are silenced.
  static const bool muted = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    return true;
  }();
  (void)muted;
  try {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
    const auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == data.end() || it->count() == 0) return 1;
    const Exiv2::TypeId type = it->typeId();
    if (type != Exiv2::unsignedShort && type != Exiv2::unsignedLong && type != Exiv2::unsignedByte &&
        type != Exiv2::signedShort && type != Exiv2::signedLong) {
      return 1;
    }
    const long value = it->toLong(0);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  } catch (...) {
    // Exiv2 throws on malformed data; an unreadable tag means upright.
    return 1;
  }
}

}  // namespace brivanto::thumbs::formats
