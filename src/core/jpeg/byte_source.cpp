// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/jpeg/byte_source.h"

#include <algorithm>
#include <cerrno>

#include "support/file_reader.h"

namespace brivanto::jpeg {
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
  auto fd = fs::openRegularFile(path);
  if (!fd) return fail(fd.error());
  return std::unique_ptr<FileSource>(new FileSource(std::move(*fd), path));
}

Result<std::string_view> FileSource::read(std::uint64_t offset, std::size_t length) {
  if (offset >= windowStart_ && offset + length <= windowStart_ + window_.size()) {
    return std::string_view(window_).substr(static_cast<std::size_t>(offset - windowStart_), length);
  }
  window_.resize(std::max(length, kWindow));
  const std::int64_t got = fs::readAt(fd_.get(), offset, window_.data(), window_.size());
  if (got < 0) {
    int e = errno;
    window_.clear();
    return fail(Error::pathError("read", path_, e));
  }
  window_.resize(static_cast<std::size_t>(got));
  windowStart_ = offset;
  return std::string_view(window_).substr(0, length);
}

}  // namespace brivanto::jpeg
