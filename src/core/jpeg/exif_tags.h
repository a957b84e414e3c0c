// SPDX-License-Identifier: GPL-3.0-or-later
// Tag readers over decoded Exiv2 data. Internal to core/jpeg, the only area
// that sees Exiv2.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/image/photo_metadata.h"
#include "core/jpeg/exiv2_include.h"

namespace brivanto::jpeg::detail {

// The tags we read, found in one pass over the primary image, Exif, GPS and
// interoperability directories. A tag of the Exif directory wins over one of
// the same number in the primary image directory (TIFF files may carry both).
class ExifTags {
 public:
  explicit ExifTags(const Exiv2::ExifData& data);

  // A missing tag, a tag of another kind and a tag without a value give the
  // zero value; none fails.
  int exifInt(std::uint16_t tag) const;               // integer kinds
  double exifFloat(std::uint16_t tag) const;          // integer kinds only
  double exifRationalFloat(std::uint16_t tag) const;  // rational kinds
  std::string exifString(std::uint16_t tag) const;    // ASCII, up to the first NUL
  // DateTimeOriginal, else DateTime (only when the former is missing).
  std::optional<image::CaptureTime> exifDateTime() const;

 private:
  const Exiv2::Exifdatum* find(std::uint16_t tag) const;

  struct Slot {
    std::uint16_t tag;
    const Exiv2::Exifdatum* datum = nullptr;
    int rank = 0;  // which directory it came from; higher wins
  };
  std::array<Slot, 16> slots_;
};

// "YYYY:MM:DD H:MM:SS" (trailing NULs ignored) as local wall time; nullopt
// (the zero time) for any other form or a value out of range.
std::optional<image::CaptureTime> parseExifDateTime(std::string_view text);

// Milliseconds of an EXIF SubSecTime value: its leading digits as a decimal
// fraction of the second ("25" -> 250, "5" -> 500, "1234" -> 123); 0 without digits.
int parseExifSubSeconds(std::string_view text);

image::PhotoMetadata metadataFromExif(const Exiv2::ExifData& data);

// The orientation that turns the picture upright: Exif.Image.Orientation
// when it is an integer from 1 to 8, else 1.
int orientationOf(const Exiv2::ExifData& data);

// Once, before any Exiv2 decoding (see exif.cpp).
void initExiv2();

}  // namespace brivanto::jpeg::detail
