// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF data for tests: encoded by Exiv2 from tags given as text, or written
// by hand as cameras lay it out (orientation and an IFD1 thumbnail).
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

// The APP1 payload ("Exif\0\0" and a little-endian TIFF structure) with
// IFD0 holding Orientation (left out when orientation is 0) and, when
// `thumbnail` is not empty, IFD1 pointing at it.
std::string exifPayload(int orientation, const std::string& thumbnail);

// `jpeg` carrying that EXIF block right after its start-of-image marker.
std::string withExif(const std::string& jpeg, int orientation, const std::string& thumbnail = "");

}  // namespace brivanto::testsupport
