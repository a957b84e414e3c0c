// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/jpeg/exif.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

#include "core/jpeg/exif_tags.h"
#include "core/jpeg/segments.h"
#include "support/fs.h"

namespace brivanto::jpeg {
namespace {

void lockXMP(void* mutex, bool lock) {
  auto* m = static_cast<std::mutex*>(mutex);
  lock ? m->lock() : m->unlock();
}

}  // namespace

// Once, before any decoding: Exiv2 writes its warnings to standard error (a
// malformed file is ours to report, not its), and a TIFF stream with an XMP
// tag reaches the XMP toolkit, whose set-up is not thread-safe and whose
// calls Exiv2 wraps in the lock given here.
void detail::initExiv2() {
  static std::once_flag once;
  static std::mutex xmpMu;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(lockXMP, &xmpMu);
  });
}

namespace {

bool isTIFFHeader(std::span<const std::uint8_t> b) {
  return b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == '*' && b[3] == 0) ||
                           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == '*'));
}

bool isExifBlock(std::span<const std::uint8_t> b) {
  return b.size() >= kExifIdentifier.size() &&
         std::memcmp(b.data(), kExifIdentifier.data(), kExifIdentifier.size()) == 0;
}

bool startsWith(std::span<const std::uint8_t> b, std::string_view magic) {
  return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// RAW containers that are not a plain TIFF stream but whose EXIF Exiv2's
// image classes find: Canon CRW (CIFF), Minolta MRW, Fujifilm RAF, Olympus
// ORF and Panasonic RW2 headers.
bool isExiv2Container(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  return (b.size() >= 14 && startsWith(b, "II\x1a\0\0\0"sv) && startsWith(b.subspan(6), "HEAPCCDR"sv)) ||
         startsWith(b, "\0MRM"sv) || startsWith(b, "FUJIFILMCCD-RAW"sv) || startsWith(b, "IIRO"sv) ||
         startsWith(b, "IIRS"sv) || startsWith(b, "MMOR"sv) || startsWith(b, "IIU\0"sv);
}

// Decodes a TIFF stream (the whole of it) into `out`. Every Exiv2 exception
// stops here.
Result<void> decodeTIFF(std::span<const std::uint8_t> bytes, Exiv2::ExifData& out) {
  detail::initExiv2();
  if (bytes.size() > UINT32_MAX) return fail("EXIF data too large");
  try {
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    Exiv2::ByteOrder order =
        Exiv2::TiffParser::decode(out, iptc, xmp, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (order == Exiv2::invalidByteOrder) return fail("invalid TIFF header");
  } catch (const std::exception& e) {
    return fail(std::string(e.what()));
  } catch (...) {
    return fail("EXIF decoding failed");
  }
  if (out.empty()) return fail("no EXIF data");
  return {};
}

Result<image::PhotoMetadata> metadataOf(std::span<const std::uint8_t> tiff) {
  Exiv2::ExifData data;
  if (auto ok = decodeTIFF(tiff, data); !ok) return fail(ok.error());
  try {
    return detail::metadataFromExif(data);
  } catch (const std::exception& e) {
    return fail(std::string(e.what()));
  } catch (...) {
    return fail("EXIF decoding failed");
  }
}

bool isCRW(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  return b.size() >= 14 && startsWith(b.subspan(6), "HEAPCCDR"sv);
}

// A CRW file counts its capture time in seconds on the camera's clock, as if
// that were UTC; Exiv2 turns them into the local time of the reading
// machine. Read the seconds back as the camera's wall clock.
void undoLocalTimeOfCRW(image::PhotoMetadata& m) {
  if (!m.CapturedAt) return;
  std::time_t seconds = static_cast<std::time_t>(m.CapturedAt->instant.time_since_epoch().count());
  std::tm wall{};
  char text[32];
  if (gmtime_r(&seconds, &wall) == nullptr ||
      std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &wall) == 0) {
    return;
  }
  m.CapturedAt = detail::parseExifDateTime(text);
}

Result<image::PhotoMetadata> containerMetadata(std::span<const std::uint8_t> bytes) {
  detail::initExiv2();
  if (bytes.size() > static_cast<std::size_t>(LONG_MAX)) return fail("file too large");
  try {
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    if (image.get() == nullptr) return fail("unknown file format");
    image->readMetadata();
    if (image->exifData().empty()) return fail("no EXIF data");
    image::PhotoMetadata m = detail::metadataFromExif(image->exifData());
    if (isCRW(bytes)) undoLocalTimeOfCRW(m);
    return m;
  } catch (const std::exception& e) {
    return fail(std::string(e.what()));
  } catch (...) {
    return fail("EXIF decoding failed");
  }
}

// A read-only mapping of a whole file, released with the object.
struct Mapping {
  void* addr = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (addr != MAP_FAILED) ::munmap(addr, size);
  }
  std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(addr), size}; }
};

Error exifError(const Error& cause) {
  return Error::wrap("read JPEG EXIF", cause);
}

}  // namespace

Result<image::PhotoMetadata> readExifBlockMetadata(std::span<const std::uint8_t> bytes) {
  if (isExifBlock(bytes)) bytes = bytes.subspan(6);
  if (!isTIFFHeader(bytes)) return fail("invalid TIFF header");
  return metadataOf(bytes);
}

Result<image::PhotoMetadata> ReadJPEGMetadata(const Context& ctx, const std::string& path) {
  if (auto e = ctx.err()) return fail(*e);
  // A FIFO or a device is refused here instead of waiting for a writer.
  auto file = fs::openRegularFile(path);
  if (!file) return fail(Error::wrap("open JPEG", file.error()));
  FileSource source(std::move(*file), path);
  const int fd = source.fd();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(exifError(Error::pathError("stat", path, errno)));

  auto head = source.read(0, 16);
  if (!head) return fail(exifError(head.error()));
  std::span<const std::uint8_t> start(reinterpret_cast<const std::uint8_t*>(head->data()), head->size());

  Result<image::PhotoMetadata> result = fail("no EXIF data");
  if (isTIFFHeader(start) || isExifBlock(start) || isExiv2Container(start)) {
    // TIFF directories may point anywhere in the file: map it rather than
    // read tens of megabytes of RAW data.
    Mapping map;
    map.size = static_cast<std::size_t>(st.st_size);
    map.addr = ::mmap(nullptr, map.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map.addr == MAP_FAILED) return fail(exifError(Error::pathError("mmap", path, errno)));
    result = isExiv2Container(start) ? containerMetadata(map.bytes()) : readExifBlockMetadata(map.bytes());
  } else {
    auto segment = findExifSegment(source);
    if (!segment) return fail(exifError(segment.error()));
    if (!segment->has_value()) return fail(exifError(Error("no EXIF segment")));
    const std::string& s = **segment;
    result = readExifBlockMetadata({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  }
  if (!result) return fail(exifError(result.error()));
  if (auto e = ctx.err()) return fail(*e);
  return result;
}

}  // namespace brivanto::jpeg
