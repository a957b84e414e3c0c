#include "core/xmp/jpeg.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace brivanto::xmp {
namespace {

// Large enough for a typical header (JFIF, a small Exif block, the XMP
// packet) in one read; larger headers cost a read per jump.
constexpr std::size_t kWindow = 16 * 1024;

}  // namespace

Result<std::string_view> MemorySource::read(std::uint64_t offset, std::size_t length) {
  if (offset >= data_.size()) return std::string_view();
  return data_.substr(static_cast<std::size_t>(offset), length);
}

Result<std::unique_ptr<FileSource>> FileSource::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(Error::pathError("open", path, errno));
  return std::unique_ptr<FileSource>(new FileSource(fd, path));
}

FileSource::~FileSource() {
  ::close(fd_);
}

Result<std::string_view> FileSource::read(std::uint64_t offset, std::size_t length) {
  if (offset >= windowStart_ && offset + length <= windowStart_ + window_.size()) {
    return std::string_view(window_).substr(static_cast<std::size_t>(offset - windowStart_), length);
  }
  window_.resize(std::max(length, kWindow));
  std::size_t got = 0;
  while (got < window_.size()) {
    ssize_t n = ::pread(fd_, window_.data() + got, window_.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      window_.clear();
      return fail(Error::pathError("read", path_, e));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  window_.resize(got);
  windowStart_ = offset;
  return std::string_view(window_).substr(0, length);
}

Result<std::optional<std::string>> findXMPSegment(ByteSource& source) {
  auto head = source.read(0, 2);
  if (!head) return fail(head.error());
  if (*head != std::string_view("\xFF\xD8", 2)) return fail("not a JPEG file: no start-of-image marker");
  std::uint64_t pos = 2;
  for (;;) {
    // A marker: 0xFF, possibly repeated as fill, then the marker code.
    auto b = source.read(pos, 2);
    if (!b) return fail(b.error());
    if (b->size() < 2) return fail(fmt::format("unexpected end of data at offset {}", pos));
    if (static_cast<unsigned char>((*b)[0]) != 0xFF) {
      return fail(fmt::format("expected a marker at offset {}", pos));
    }
    auto marker = static_cast<unsigned char>((*b)[1]);
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    pos += 2;
    if (marker == 0xDA || marker == 0xD9) return std::optional<std::string>();  // start of scan, end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;         // no length field
    if (marker == 0x00) return fail(fmt::format("invalid marker at offset {}", pos - 2));

    auto len = source.read(pos, 2);
    if (!len) return fail(len.error());
    if (len->size() < 2) return fail(fmt::format("unexpected end of data at offset {}", pos));
    std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>((*len)[0])) << 8) |
                         static_cast<unsigned char>((*len)[1]);
    if (length < 2) return fail(fmt::format("invalid segment length {} at offset {}", length, pos));
    std::size_t payloadSize = length - 2;
    if (marker == 0xE1 && payloadSize >= kXMPIdentifier.size()) {
      auto id = source.read(pos + 2, kXMPIdentifier.size());
      if (!id) return fail(id.error());
      if (*id == kXMPIdentifier) {
        auto payload = source.read(pos + 2, payloadSize);
        if (!payload) return fail(payload.error());
        if (payload->size() < payloadSize) {
          return fail(fmt::format("unexpected end of data in segment at offset {}", pos - 2));
        }
        return std::optional<std::string>(std::string(*payload));
      }
    }
    pos += length;
  }
}

std::optional<std::string_view> packetText(std::string_view payload) {
  std::size_t lt = payload.find('<');
  if (lt == std::string_view::npos) return std::nullopt;
  std::string_view text = payload.substr(lt);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

}  // namespace brivanto::xmp
