// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brivanto::fs {

namespace {
// Both the size of each refill and the threshold at which a read skips the buffer.
constexpr std::size_t kBufferSize = 64 * 1024;
}

FileReader::FileReader(int fd) : fd_(fd) {
  struct stat st {};
  // size_ stays 0 when fstat fails or reports no positive size.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) size_ = static_cast<std::uint64_t>(st.st_size);
}

std::int64_t readAt(int fd, std::uint64_t offset, void* dst, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      // Only EINTR is retried; any other error returns -1 with pread's errno, and any bytes
      // already read are not counted.
      if (errno == EINTR) continue;
      return -1;
    }
    // pread returning 0 means the end of the file, so the count comes back short.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(got);
}

std::int64_t FileReader::read(void* dst, std::size_t n) {
  if (n == 0) return 0;
  // Positions past what off_t holds read nothing (a hostile offset).
  if (pos_ > static_cast<std::uint64_t>(INT64_MAX) - n) return 0;
  // Reads of 64 KiB or more go straight into dst and leave the buffer as it was.
  if (n >= kBufferSize) {
    const std::int64_t got = readAt(fd_, pos_, dst, n);
    if (got > 0) pos_ += static_cast<std::uint64_t>(got);
    return got;
  }
  // A hit needs the whole request inside the buffer. With the buffer at 0..65536 and pos_ = 65530,
  // n = 10, it misses and refills from 65530 on.
  const bool inside = pos_ >= bufferStart_ && pos_ + n <= bufferStart_ + buffer_.size();
  if (!inside) {
    buffer_.resize(kBufferSize);
    const std::int64_t got = readAt(fd_, pos_, buffer_.data(), kBufferSize);
    if (got < 0) {
      buffer_.clear();
      return -1;
    }
    buffer_.resize(static_cast<std::size_t>(got));
    bufferStart_ = pos_;
  }
  const std::size_t offset = static_cast<std::size_t>(pos_ - bufferStart_);
  // After a refill, take is below n only when the file ended inside the request.
  const std::size_t take = std::min(n, buffer_.size() - offset);
  std::memcpy(dst, buffer_.data() + offset, take);
  pos_ += take;
  return static_cast<std::int64_t>(take);
}

}  // namespace brivanto::fs
