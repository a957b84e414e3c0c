// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport/exif_fixture.h"

#include <cstdint>
#include <stdexcept>

#include "core/jpeg/exiv2_include.h"
#include "testsupport/jpeg_fixture.h"

namespace brivanto::testsupport {

// Each tag's type name is mapped to an Exiv2 type and its text is parsed into a value before being
// added; an unknown type or unreadable text throws invalid_argument before anything is encoded.
std::string exifTIFF(const std::vector<ExifTag>& tags, bool bigEndian) {
  Exiv2::ExifData data;
  for (const auto& t : tags) {
    Exiv2::TypeId type = Exiv2::TypeInfo::typeId(t.type);
    if (type == Exiv2::invalidTypeId) throw std::invalid_argument("unknown EXIF type " + t.type);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(type);
#pragma GCC diagnostic pop
    if (v->read(t.value) != 0) throw std::invalid_argument("bad EXIF value " + t.value);
    data.add(Exiv2::ExifKey(t.key), v.get());
  }
  Exiv2::Blob blob;
  // No existing TIFF buffer is passed (null, size 0), so the stream is built from `data` alone.
  Exiv2::ExifParser::encode(blob, nullptr, 0, bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian, data);
  return std::string(blob.begin(), blob.end());
}

std::string jpegWithExif(const std::vector<ExifTag>& tags) {
  // The explicit length 6 keeps both NUL bytes of the APP1 EXIF header ahead of the TIFF stream.
  return withSegment(tinyJPEG(), 0xE1, std::string("Exif\0\0", 6) + exifTIFF(tags));
}

namespace {

// Little-endian, low byte first, to match the "II" header: 0x0112 is written as 0x12, 0x01.
void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
// One IFD entry: tag, type (3 SHORT, 4 LONG), count 1, value.
void entry(std::string& s, unsigned tag, unsigned type, std::uint32_t value) {
  put16(s, tag);
  put16(s, type);
  put32(s, 1);
  // A SHORT takes the first two bytes of the four-byte value field; the other two are zero
  // padding.
  if (type == 3) {
    put16(s, value);
    put16(s, 0);
  } else {
    put32(s, value);
  }
}

}  // namespace

// Offsets count from the "II*\0" header. With an orientation, IFD0 at 8 is 2+12+4 = 18 bytes, so
// IFD1 lands at 26 and the thumbnail at 26+2+24+4 = 56. With orientation 0 they land at 14 and 44.
std::string exifPayload(int orientation, const std::string& thumbnail) {
  const unsigned ifd0Entries = orientation != 0 ? 1 : 0;
  const std::uint32_t ifd0 = 8;
  const std::uint32_t ifd1 = ifd0 + 2 + 12 * ifd0Entries + 4;
  const std::uint32_t thumbAt = ifd1 + 2 + 12 * 2 + 4;
  std::string t = "II*";
  t += '\0';
  put32(t, ifd0);
  put16(t, ifd0Entries);
  if (orientation != 0) entry(t, 0x0112, 3, static_cast<std::uint32_t>(orientation));
  // A next-IFD offset of 0 ends the chain, so an empty thumbnail leaves out IFD1.
  put32(t, thumbnail.empty() ? 0 : ifd1);
  if (!thumbnail.empty()) {
    put16(t, 2);
    entry(t, 0x0201, 4, thumbAt);  // JPEGInterchangeFormat
    entry(t, 0x0202, 4, static_cast<std::uint32_t>(thumbnail.size()));
    // IFD1 is the last directory, and the thumbnail bytes follow it at once, which is exactly
    // where thumbAt points.
    put32(t, 0);
    t += thumbnail;
  }
  return std::string("Exif\0\0", 6) + t;
}

std::string withExif(const std::string& jpeg, int orientation, const std::string& thumbnail) {
  return withSegment(jpeg, 0xE1, exifPayload(orientation, thumbnail));
}

}  // namespace brivanto::testsupport
