// Finding the XMP packet a JPEG file carries in its header segments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace brivanto::xmp {

// Random access to the bytes of a file or a buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `length` bytes at `offset`; fewer at the end of the data. The view
  // stays valid until the next call.
  virtual Result<std::string_view> read(std::uint64_t offset, std::size_t length) = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data) {}
  Result<std::string_view> read(std::uint64_t offset, std::size_t length) override;

 private:
  std::string_view data_;
};

// Reads through a window, so walking the header costs one or two reads.
class FileSource : public ByteSource {
 public:
  // Opens `path`; the error is the system's ("open /p: no such file or directory").
  static Result<std::unique_ptr<FileSource>> open(const std::string& path);
  ~FileSource() override;
  Result<std::string_view> read(std::uint64_t offset, std::size_t length) override;

 private:
  FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  std::string window_;
  std::uint64_t windowStart_ = 0;
};

// The 29 bytes that open an XMP APP1 payload: the XMP namespace URI and a zero byte.
inline constexpr std::string_view kXMPIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29};

// Walks the segments from the start of image up to the start of scan (the
// image data is never read) and returns the payload of the first APP1
// segment that begins with kXMPIdentifier; nullopt when there is none.
// Fails when the data is not a well-formed JPEG header.
Result<std::optional<std::string>> findXMPSegment(ByteSource& source);

// The packet text of an XMP payload: from its first "<" to the end, trailing
// zero bytes removed; nullopt when it holds no "<".
std::optional<std::string_view> packetText(std::string_view payload);

}  // namespace brivanto::xmp
