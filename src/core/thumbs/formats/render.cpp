// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/formats/render.h"

#include "core/image/jpeg_encode.h"
#include "core/image/renditions.h"
#include "core/image/scale.h"
#include "core/image/upright.h"

namespace brivanto::thumbs::formats {

namespace {

// Taking the Result lets a decode error pass straight through unchanged.
Result<std::vector<std::uint8_t>> thumbnailOf(Result<DecodedImage> decoded) {
  if (!decoded) return fail(decoded.error());
  // The height follows the full picture's proportions: the shrunk one has
  // rounded its sides up to whole blocks.
  const image::RGBAImage thumb = image::scaleToWidthUpright(
      decoded->image, decoded->fullWidth, decoded->fullHeight, image::kThumbWidth, decoded->orientation);
  // No context is checked here: the thumbnail request carries the default background context.
  return image::encodeJPEG(thumb, image::kThumbQuality);
}

Result<std::vector<std::uint8_t>> viewerImageOf(const Context& context, Result<DecodedImage> decoded) {
  if (!decoded) return fail(decoded.error());
  // The size comes from the full dimensions, not the shrunk image's: a 1000-pixel width shrunk by
  // 3 is stored as 334 whole blocks, yet the target still follows 1000.
  const image::Size size = image::fitWithin(decoded->fullWidth, decoded->fullHeight, image::kViewerMaxSide);
  const image::RGBAImage upright = image::scaledUpright(decoded->image, size, decoded->orientation);
  // Checked after the scaling and before encoding, so a request that ended meanwhile skips the
  // JPEG encode.
  if (context.done()) return fail(*context.err());
  return image::encodeJPEG(upright, image::kViewerQuality);
}

DecodeRequest thumbnailRequest() {
  // Only the width is bounded, so the decoder may shrink as long as the stored width stays at or
  // above kThumbWidth.
  return DecodeRequest{.minWidth = image::kThumbWidth};
}

DecodeRequest viewerRequest(const Context& context) {
  // The same context goes to the decoder here and to viewerImageOf, so cancellation is seen both
  // between bands of rows and before encoding.
  return DecodeRequest{.minLongSide = image::kViewerMaxSide, .context = context};
}

}  // namespace

Result<std::vector<std::uint8_t>> renderThumbnail(ImageFormat format, const std::string& path) {
  return thumbnailOf(decodeFile(format, path, thumbnailRequest()));
}

Result<std::vector<std::uint8_t>> renderThumbnail(ImageFormat format, int fd) {
  return thumbnailOf(decodeFd(format, fd, thumbnailRequest()));
}

Result<std::vector<std::uint8_t>> renderViewerImage(const Context& context, ImageFormat format,
                                                    const std::string& path) {
  return viewerImageOf(context, decodeFile(format, path, viewerRequest(context)));
}

Result<std::vector<std::uint8_t>> renderViewerImage(const Context& context, ImageFormat format, int fd) {
  // The descriptor is borrowed; decodeFd neither opens nor closes it.
  return viewerImageOf(context, decodeFd(format, fd, viewerRequest(context)));
}

}  // namespace brivanto::thumbs::formats
