// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/formats/render.h"

#include "core/image/jpeg_encode.h"
#include "core/image/renditions.h"
#include "core/image/scale.h"
#include "core/image/upright.h"

namespace brivanto::thumbs::formats {

Result<std::vector<std::uint8_t>> renderThumbnail(ImageFormat format, const std::string& path) {
  auto decoded = decodeFile(format, path, DecodeRequest{.minWidth = image::kThumbWidth});
  if (!decoded) return fail(decoded.error());
  // The height follows the full picture's proportions: the shrunk one has
  // rounded its sides up to whole blocks.
  const image::RGBAImage thumb = image::scaleToWidthUpright(
      decoded->image, decoded->fullWidth, decoded->fullHeight, image::kThumbWidth, decoded->orientation);
  return image::encodeJPEG(thumb, image::kThumbQuality);
}

Result<std::vector<std::uint8_t>> renderViewerImage(const Context& context, ImageFormat format,
                                                    const std::string& path) {
  auto decoded =
      decodeFile(format, path, DecodeRequest{.minLongSide = image::kViewerMaxSide, .context = context});
  if (!decoded) return fail(decoded.error());
  const image::Size size = image::fitWithin(decoded->fullWidth, decoded->fullHeight, image::kViewerMaxSide);
  const image::RGBAImage upright = image::scaledUpright(decoded->image, size, decoded->orientation);
  if (context.done()) return fail(*context.err());
  return image::encodeJPEG(upright, image::kViewerQuality);
}

}  // namespace brivanto::thumbs::formats
