// SPDX-License-Identifier: GPL-3.0-or-later
// Photo metadata from any bytes: as a file (JPEG segment walk, or a TIFF
// stream mapped from disk) and as a bare EXIF block. Every Exiv2 exception
// must stop inside the reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>

#include "core/jpeg/exif.h"

using namespace brivanto;

namespace {

// One in-memory file reused for every input: no disk traffic while fuzzing.
int memoryFile() {
  static const int fd = ::memfd_create("exif-input", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)jpeg::readExifBlockMetadata(std::span(data, size));

  int fd = memoryFile();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return 0;
    done += static_cast<std::size_t>(n);
  }
  (void)jpeg::ReadJPEGMetadata(Context::background(), "/proc/self/fd/" + std::to_string(fd));
  return 0;
}
