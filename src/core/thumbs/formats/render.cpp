#include "core/thumbs/formats/render.h"

#include <algorithm>

#include "core/raw/libraw/jpeg_encode.h"
#include "core/raw/libraw/scale.h"

namespace brivanto::thumbs::formats {

namespace {

raw::RGBAImage scaled(const raw::RGBAImage& image, raw::Size size) {
  if (size == raw::Size{image.width, image.height}) return image;
  raw::RGBAImage out = raw::RGBAImage::make(size.width, size.height);
  raw::scaleBilinear(image.pixels.data(), image.width, image.height, static_cast<std::size_t>(image.stride),
                     out.pixels.data(), out.width, out.height, static_cast<std::size_t>(out.stride), 4);
  return out;
}

}  // namespace

raw::RGBAImage orient(const raw::RGBAImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const int w = image.width, h = image.height;
  const bool swap = orientation >= 5;
  raw::RGBAImage out = raw::RGBAImage::make(swap ? h : w, swap ? w : h);
  const auto* src = reinterpret_cast<const std::uint32_t*>(image.pixels.data());
  auto* dst = reinterpret_cast<std::uint32_t*>(out.pixels.data());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
      }
      dst[static_cast<std::size_t>(y) * out.width + x] = src[static_cast<std::size_t>(sy) * w + sx];
    }
  }
  return out;
}

Result<std::vector<std::uint8_t>> renderThumbnail(ImageFormat format, const std::string& path) {
  auto decoded = decodeFile(format, path, DecodeRequest{.minWidth = kThumbWidth});
  if (!decoded) return fail(decoded.error());
  // The height follows the full image's proportions: the shrunk one has
  // rounded its sides up to whole blocks.
  const auto height = static_cast<int>(static_cast<std::int64_t>(decoded->fullHeight) * kThumbWidth /
                                       std::max(decoded->fullWidth, 1));
  const raw::RGBAImage thumb =
      orient(scaled(decoded->image, {kThumbWidth, std::max(height, 1)}), decoded->orientation);
  return raw::encodeJPEG(thumb, kThumbQuality);
}

Result<std::vector<std::uint8_t>> renderViewerImage(const Context& context, ImageFormat format,
                                                    const std::string& path) {
  auto decoded = decodeFile(format, path, DecodeRequest{.minLongSide = kViewerMaxSide, .context = context});
  if (!decoded) return fail(decoded.error());
  const raw::Size size = raw::fitWithin(decoded->fullWidth, decoded->fullHeight, kViewerMaxSide);
  const raw::RGBAImage image = orient(scaled(decoded->image, size), decoded->orientation);
  if (context.done()) return fail(*context.err());
  return raw::encodeJPEG(image, kViewerQuality);
}

}  // namespace brivanto::thumbs::formats
