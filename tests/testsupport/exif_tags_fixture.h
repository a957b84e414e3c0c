// EXIF data for tests, encoded by Exiv2 from tags given as text.
#pragma once

#include <string>
#include <vector>

namespace brivanto::testsupport {

struct ExifTag {
  std::string key;    // "Exif.Photo.ExposureTime"
  std::string type;   // Exiv2's type name: "Ascii", "Short", "Long", "Rational", "SRational", ...
  std::string value;  // "1/250", "400", "Canon"
};

// A TIFF stream holding the tags (IFD0 and its sub-directories).
std::string exifTIFF(const std::vector<ExifTag>& tags, bool bigEndian = false);

// A tiny JPEG whose APP1 segment carries the tags.
std::string jpegWithExif(const std::vector<ExifTag>& tags);

}  // namespace brivanto::testsupport
