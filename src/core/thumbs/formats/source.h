// SPDX-License-Identifier: GPL-3.0-or-later
// What a decoder reads from: an open regular file (opened by
// fs::openRegularFile, so never a FIFO or a device), or bytes in memory
// (tests and fuzzing). Exactly one of the two is set.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brivanto::thumbs::formats {

struct Source {
  int fd = -1;  // borrowed; read with pread from offset 0, never closed here
  std::span<const std::uint8_t> bytes;

  bool isFile() const { return fd >= 0; }
};

}  // namespace brivanto::thumbs::formats
