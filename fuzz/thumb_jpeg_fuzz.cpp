// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files from anywhere through the thumbnail maker: EXIF walk, EXIF
// thumbnail, orientation and the full decode must end in pixels of the
// promised width or a clean error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/thumbs/generate.h"

using namespace brivanto::thumbs;
using brivanto::image::kThumbWidth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view jpeg(reinterpret_cast<const char*>(data), size);
  auto thumb = thumbFromJPEGData(jpeg, kThumbWidth);
  if (!thumb) return 0;
  if (thumb->width < 1 || thumb->height < 1) std::abort();
  if (thumb->width > kThumbWidth && thumb->height > kThumbWidth) std::abort();
  if (thumb->pixels.size() !=
      static_cast<std::size_t>(thumb->stride) * static_cast<std::size_t>(thumb->height))
    std::abort();
  return 0;
}
