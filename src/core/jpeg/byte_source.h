// SPDX-License-Identifier: GPL-3.0-or-later
// Random access to the bytes of a file or a buffer, for readers that look at
// a few header bytes of large files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/fs.h"

namespace brivanto::jpeg {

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

// Reads through a window, so walking a header costs one or two reads.
class FileSource : public ByteSource {
 public:
  // Opens a regular file (fs::openRegularFile: a FIFO or a device is
  // refused at once); the error is the system's.
  static Result<std::unique_ptr<FileSource>> open(const std::string& path);
  // Reads a file already opened as `path` (errors name it).
  FileSource(fs::Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  Result<std::string_view> read(std::uint64_t offset, std::size_t length) override;
  int fd() const { return fd_.get(); }

 private:
  fs::Fd fd_;
  std::string path_;
  std::string window_;
  std::uint64_t windowStart_ = 0;
};

}  // namespace brivanto::jpeg
