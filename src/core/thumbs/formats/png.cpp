// SPDX-License-Identifier: GPL-3.0-or-later
// PNG through libspng: every bit depth and colour type is delivered as 8-bit
// RGB or RGBA, rows streamed into the shrinker.
#include <spng.h>

#include <memory>
#include <string>
#include <vector>

#include "core/jpeg/exif_orientation.h"
#include "core/thumbs/formats/box_shrink.h"
#include "core/thumbs/formats/decoders.h"
#include "support/file_reader.h"

namespace brivanto::thumbs::formats {

namespace {

struct ContextFree {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
int readStream(spng_ctx*, void* user, void* dst, std::size_t length) {
  const std::int64_t got = static_cast<fs::FileReader*>(user)->read(dst, length);
  if (got < 0) return SPNG_IO_ERROR;
  return static_cast<std::size_t>(got) == length ? 0 : SPNG_IO_EOF;
}

// 48 million pixels: at most 192 MB decoded.
constexpr std::int64_t kMaxInterlacedPixels = 48'000'000;

Error pngError(int code) {
  return Error(std::string("png: ") + spng_strerror(code));
}

}  // namespace

Result<DecodedImage> decodePNG(const Source& source, const DecodeRequest& request) {
  std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(0));
  if (!ctx) return fail("png: out of memory");
  // Text and other metadata chunks are skipped, but a hostile file could
  // still ask for huge chunk buffers; real ones stay far below these.
  spng_set_chunk_limits(ctx.get(), 1 << 26, 1 << 26);

  fs::FileReader reader(source.fd);
  int rc = 0;
  if (source.isFile()) {
    rc = spng_set_png_stream(ctx.get(), readStream, &reader);
  } else {
    rc = spng_set_png_buffer(ctx.get(), source.bytes.data(), source.bytes.size());
  }
  if (rc != 0) return fail(pngError(rc));

  spng_ihdr ihdr{};
  if ((rc = spng_get_ihdr(ctx.get(), &ihdr)) != 0) return fail(pngError(rc));
  const auto width = static_cast<int>(ihdr.width), height = static_cast<int>(ihdr.height);
  if (image::exceedsPixelLimit(width, height)) return fail("png: image too large");

  spng_trns trns{};
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     spng_get_trns(ctx.get(), &trns) == 0;
  const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  const PixelLayout layout = alpha ? PixelLayout::RGBA : PixelLayout::RGB;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);

  BoxShrinker shrinker(width, height, shrinkFactor(width, height, request.minWidth, request.minLongSide),
                       request.background);
  if (ihdr.interlace_method == SPNG_INTERLACE_NONE) {
    if ((rc = spng_decode_image(ctx.get(), nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) !=
        0) {
      return fail(pngError(rc));
    }
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < height; ++y) {
      rc = spng_decode_row(ctx.get(), row.data(), row.size());
      if (rc != 0 && rc != SPNG_EOI) return fail(pngError(rc));
      shrinker.addRow(row.data(), layout);
      if ((y & 63) == 63 && request.context.done()) return fail(*request.context.err());
    }
  } else {
    // Interlaced rows arrive pass by pass, so the whole image is decoded
    // first: only up to a size whose pixels fit a bounded amount of memory
    // (cameras and scanners never interlace), one such image at a time.
    if (static_cast<std::int64_t>(width) * height > kMaxInterlacedPixels) {
      return fail("png: interlaced image too large");
    }
    std::size_t size = 0;
    if ((rc = spng_decoded_image_size(ctx.get(), format, &size)) != 0) return fail(pngError(rc));
    LargeDecodeSlot slot;
    if (auto r = slot.acquire(static_cast<std::int64_t>(size), request.context); !r) return fail(r.error());
    // Left uninitialised: pages a truncated file never reaches are never touched.
    auto image = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if ((rc = spng_decode_image(ctx.get(), image.get(), size, format, SPNG_DECODE_TRNS)) != 0) {
      return fail(pngError(rc));
    }
    for (int y = 0; y < height; ++y) shrinker.addRow(image.get() + y * rowBytes, layout);
  }
  if (request.context.done()) return fail(*request.context.err());

  DecodedImage out;
  spng_exif exif{};
  if (spng_get_exif(ctx.get(), &exif) == 0) {
    out.orientation = jpeg::exifOrientation({reinterpret_cast<const std::uint8_t*>(exif.data), exif.length});
  }
  out.image = shrinker.take();
  out.fullWidth = width;
  out.fullHeight = height;
  return out;
}

}  // namespace brivanto::thumbs::formats
