/*
 * Builds EXIF test data with Exiv2. exifTIFF turns text tags into a TIFF stream and throws
 * invalid_argument on an unknown type name or an unparsable value, before anything is encoded.
 * jpegWithExif puts that stream, behind the "Exif\0\0" header, into an APP1 segment spliced right
 * after the start of a tiny grey JPEG.
 */
#include "testsupport/exif_tags_fixture.h"

#include <stdexcept>

#include "core/jpeg/exiv2_include.h"
#include "testsupport/jpeg_fixture.h"

namespace brivanto::testsupport {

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
  // No existing TIFF buffer is given (null, size 0), so the stream is built from `data` alone in
  // the chosen byte order.
  Exiv2::ExifParser::encode(blob, nullptr, 0, bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian, data);
  return std::string(blob.begin(), blob.end());
}

std::string jpegWithExif(const std::vector<ExifTag>& tags) {
  return withSegment(tinyJPEG(), 0xE1, std::string("Exif\0\0", 6) + exifTIFF(tags));
}

}  // namespace brivanto::testsupport
