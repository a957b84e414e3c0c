// JPEG files with an EXIF block: an orientation and, optionally, a JPEG
// thumbnail in IFD1, as cameras write them.
#pragma once

#include <string>

namespace brivanto::testsupport {

// The APP1 payload ("Exif\0\0" and a little-endian TIFF structure) with
// IFD0 holding Orientation (left out when orientation is 0) and, when
// `thumbnail` is not empty, IFD1 pointing at it.
std::string exifPayload(int orientation, const std::string& thumbnail);

// `jpeg` carrying that EXIF block right after its start-of-image marker.
std::string withExif(const std::string& jpeg, int orientation, const std::string& thumbnail = "");

}  // namespace brivanto::testsupport
