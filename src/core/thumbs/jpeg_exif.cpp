#include "core/thumbs/jpeg_exif.h"

#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>

#include <mutex>

namespace brivanto::thumbs {
namespace {

constexpr std::string_view kExifHeader{"Exif\0\0", 6};

enum class Walk { Found, Absent, NeedMore };

// Walks marker segments from the start of image to the start of scan and
// returns the TIFF data of the first EXIF APP1 segment.
Walk findExif(std::string_view d, std::string_view& tiff) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(d[i]); };
  if (d.size() < 2) return Walk::NeedMore;
  if (byte(0) != 0xFF || byte(1) != 0xD8) return Walk::Absent;
  std::size_t pos = 2;
  for (;;) {
    // Fill bytes (0xFF runs) may precede a marker.
    while (pos < d.size() && byte(pos) == 0xFF && pos + 1 < d.size() && byte(pos + 1) == 0xFF) ++pos;
    if (pos + 2 > d.size()) return Walk::NeedMore;
    if (byte(pos) != 0xFF) return Walk::Absent;
    const unsigned marker = byte(pos + 1);
    pos += 2;
    if (marker == 0xDA || marker == 0xD9) return Walk::Absent;           // start of scan, end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (pos + 2 > d.size()) return Walk::NeedMore;
    const std::size_t length = (std::size_t{byte(pos)} << 8) | byte(pos + 1);
    if (length < 2) return Walk::Absent;
    if (pos + length > d.size()) return Walk::NeedMore;
    std::string_view payload = d.substr(pos + 2, length - 2);
    if (marker == 0xE1 && payload.starts_with(kExifHeader)) {
      tiff = payload.substr(kExifHeader.size());
      return Walk::Found;
    }
    pos += length;
  }
}

int orientationOf(const Exiv2::ExifData& exif) {
  auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (it == exif.end() || it->count() == 0) return 1;
  switch (it->typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
      return static_cast<int>(it->toLong(0));
    default:
      return 1;
  }
}

}  // namespace

ExifScan readJPEGExif(std::string_view data, ExifThumbInfo& info) {
  info = ExifThumbInfo{};
  std::string_view tiff;
  switch (findExif(data, tiff)) {
    case Walk::Absent:
      return ExifScan::Absent;
    case Walk::NeedMore:
      return ExifScan::NeedMore;
    case Walk::Found:
      break;
  }
  // Exiv2 reports oddities of real files on standard error; they are not ours to print.
  static std::once_flag quiet;
  std::call_once(quiet, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
  try {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                              static_cast<uint32_t>(tiff.size()));
    info.orientation = orientationOf(exif);
    Exiv2::ExifThumbC thumb(exif);
    if (std::string_view(thumb.mimeType()) == "image/jpeg") {
      Exiv2::DataBuf buf = thumb.copy();
      if (buf.size_ > 0) info.thumbnail.emplace(reinterpret_cast<const char*>(buf.pData_), buf.size_);
    }
  } catch (...) {
    // An unreadable EXIF block: orientation 1, no thumbnail.
    info = ExifThumbInfo{};
  }
  return ExifScan::Found;
}

}  // namespace brivanto::thumbs
