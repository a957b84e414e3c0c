// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/image/jpeg_encode.h"

#include <turbojpeg.h>

#include <memory>
#include <string>

namespace brivanto::image {

namespace {

// These deleters release the compressor handle and the library-allocated output buffer on every
// return path.
struct HandleCloser {
  void operator()(void* handle) const noexcept { tjDestroy(handle); }
};
struct BufferFree {
  void operator()(unsigned char* buf) const noexcept { tjFree(buf); }
};

}  // namespace

Result<std::vector<std::uint8_t>> encodeJPEG(const std::uint8_t* pixels, int width, int height,
                                             std::size_t stride, int channels, int quality) {
  if (width < 1 || height < 1) return fail(Error("jpeg: image has no pixels"));
  if (channels != 3 && channels != 4) return fail(Error("jpeg: unsupported pixel layout"));
  std::unique_ptr<void, HandleCloser> handle(tjInitCompress());
  if (!handle) return fail(Error(std::string("jpeg: ") + tjGetErrorStr2(nullptr)));
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // stride is passed as the row pitch in bytes. With 4 channels TJPF_RGBX skips the fourth byte,
  // and a null out lets the library allocate the buffer.
  const int rc = tjCompress2(handle.get(), pixels, width, static_cast<int>(stride), height,
                             channels == 3 ? TJPF_RGB : TJPF_RGBX, &out, &outSize, TJSAMP_420, quality, 0);
  // The buffer is owned before rc is checked, so it is freed on failure too. On success its bytes
  // are copied into the vector before owned frees it.
  std::unique_ptr<unsigned char, BufferFree> owned(out);
  if (rc != 0) return fail(Error(std::string("jpeg: ") + tjGetErrorStr2(handle.get())));
  return std::vector<std::uint8_t>(out, out + outSize);
}

}  // namespace brivanto::image
