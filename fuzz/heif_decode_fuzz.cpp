// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF files from anywhere: decoding must end in pixels or an error, never a
// crash, whether shrunk toward a thumbnail or decoded at about full size. so must
// reading the EXIF block.
#include <cstdint>
#include <span>

#include "core/image/renditions.h"
#include "core/thumbs/formats/decode.h"

using namespace brivanto::thumbs::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)decodeBytes(ImageFormat::HEIF, bytes, DecodeRequest{.minWidth = brivanto::image::kThumbWidth});
  (void)decodeBytes(ImageFormat::HEIF, bytes, DecodeRequest{.minWidth = 0, .minLongSide = 16});
  (void)readHEIFExifBytes(bytes);
  return 0;
}
