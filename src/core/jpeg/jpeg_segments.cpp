/*
 * Finds the Exif APP1 payload of a JPEG file by reading its header segments straight from a
 * descriptor, two bytes at a time for each marker and length. Every read goes through readAt,
 * which turns a short read into an error. So a file that ends before its start of scan fails
 * instead of returning nullopt.
 */
#include "core/jpeg/jpeg_segments.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace brivanto::jpeg::detail {
namespace {

constexpr std::string_view kExifIdentifier("Exif\0\0", 6);

// Reads exactly `n` bytes at `offset`; fails on a short read.
Result<std::string> readAt(int fd, std::uint64_t offset, std::size_t n) {
  std::string buf(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    // pread reads at an absolute offset without moving the descriptor's file position. The loop
    // resumes after a partial read, and EINTR retries the same range.
    ssize_t r = ::pread(fd, buf.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(Error::fromErrno(errno));
    }
    if (r == 0) return fail("unexpected end of JPEG data");
    got += static_cast<std::size_t>(r);
  }
  return buf;
}

}  // namespace

Result<std::optional<std::string>> findExifSegment(int fd) {
  auto soi = readAt(fd, 0, 2);
  if (!soi) return fail(soi.error());
  if (*soi != "\xFF\xD8") return fail("not a JPEG file");
  std::uint64_t pos = 2;
  for (;;) {
    auto head = readAt(fd, pos, 2);
    if (!head) return fail(head.error());
    auto b0 = static_cast<unsigned char>((*head)[0]);
    auto marker = static_cast<unsigned char>((*head)[1]);
    if (b0 != 0xFF) return fail("JPEG marker expected");
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    pos += 2;
    // Start of scan or end of image ends the header with no Exif found.
    if (marker == 0xDA || marker == 0xD9) return std::optional<std::string>();
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length field
    auto len = readAt(fd, pos, 2);
    if (!len) return fail(len.error());
    // The big-endian length counts its own two bytes: 0x00 0x10 gives 16, a 14-byte payload at pos
    // + 2.
    std::size_t length = (static_cast<unsigned char>((*len)[0]) << 8) | static_cast<unsigned char>((*len)[1]);
    if (length < 2) return fail("invalid JPEG segment length");
    if (marker == 0xE1 && length - 2 >= kExifIdentifier.size()) {
      auto payload = readAt(fd, pos + 2, length - 2);
      if (!payload) return fail(payload.error());
      if (payload->starts_with(kExifIdentifier)) return std::optional<std::string>(std::move(*payload));
    }
    // pos still points at the length field, so adding length steps over the field and the payload
    // together.
    pos += length;
  }
}

}  // namespace brivanto::jpeg::detail
