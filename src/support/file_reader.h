// SPDX-License-Identifier: GPL-3.0-or-later
// Reads an open file at a position of its own (pread, so the descriptor's
// offset is left alone), small reads through a buffer: decoders ask for
// chunk and box headers a few bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brivanto::fs {

// Up to `n` bytes at `offset` of `fd`, retried until the end of the file or
// an error: the count read (fewer only at the end), or -1 with errno set.
std::int64_t readAt(int fd, std::uint64_t offset, void* dst, std::size_t n);

class FileReader {
 public:
  // Reads `fd`, which the caller keeps open for the reader's lifetime.
  explicit FileReader(int fd);

  // Up to `n` bytes at the position, which moves past them; fewer only at
  // the end of the file. -1 on a read error.
  std::int64_t read(void* dst, std::size_t n);
  void seek(std::uint64_t position) { pos_ = position; }
  std::uint64_t position() const { return pos_; }
  // The size when opened; 0 when it cannot be known.
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
};

}  // namespace brivanto::fs
