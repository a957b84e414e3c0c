// SPDX-License-Identifier: GPL-3.0-or-later
// What a JPEG's EXIF block tells a thumbnail maker: its orientation and the
// small JPEG the camera stored beside the picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivanto::jpeg {

struct ExifThumbInfo {
  int orientation = 1;                   // exifOrientation's rule: 1 unless 1..8
  std::optional<std::string> thumbnail;  // the EXIF JPEG thumbnail, when there is one
};

enum class ExifScan {
  Found,     // the EXIF block was read (or found unreadable: orientation 1, no thumbnail)
  Absent,    // the header ends without one, or is malformed
  NeedMore,  // `data` ends inside the header segments; read more of the file
};

// Reads the first APP1 "Exif" segment among the header segments at the
// start of `data` (the beginning of a JPEG file, or all of it).
ExifScan readJPEGExif(std::string_view data, ExifThumbInfo& info);

}  // namespace brivanto::jpeg
