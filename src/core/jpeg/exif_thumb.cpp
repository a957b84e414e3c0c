// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/jpeg/exif_thumb.h"

#include <cstdint>

#include "core/jpeg/exif_tags.h"
#include "core/jpeg/segments.h"

namespace brivanto::jpeg {

// Maps segment lookup into the three ExifScan outcomes, then lets Exiv2 decode the TIFF data for
// the orientation and a JPEG thumbnail.
ExifScan readJPEGExif(std::string_view data, ExifThumbInfo& info) {
  // Reset first, so every return leaves the defaults unless decoding fills them.
  info = ExifThumbInfo{};
  MemorySource source(data);
  auto segment = findExifSegment(source);
  // Only a truncated header asks for more data; not a JPEG or a bad marker counts as Absent.
  if (!segment) return segment.error().is(ErrTruncated) ? ExifScan::NeedMore : ExifScan::Absent;
  if (!*segment) return ExifScan::Absent;
  // Dropping the six-byte identifier leaves the TIFF header that Exiv2's parser starts from.
  std::string_view tiff = std::string_view(**segment).substr(kExifIdentifier.size());
  detail::initExiv2();
  try {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                              static_cast<std::uint32_t>(tiff.size()));
    info.orientation = detail::orientationOf(exif);
    Exiv2::ExifThumbC thumb(exif);
    if (std::string_view(thumb.mimeType()) == "image/jpeg") {
      Exiv2::DataBuf buf = thumb.copy();
      if (buf.size_ > 0) info.thumbnail.emplace(reinterpret_cast<const char*>(buf.pData_), buf.size_);
    }
  } catch (...) {
    // An unreadable EXIF block: orientation 1, no thumbnail.
    info = ExifThumbInfo{};
  }
  // Also reached after the catch, since the block existed.
  return ExifScan::Found;
}

}  // namespace brivanto::jpeg
