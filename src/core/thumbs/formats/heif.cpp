// SPDX-License-Identifier: GPL-3.0-or-later
// HEIC/HEIF through libheif: the primary image with its rotation, mirroring
// and crop applied (so the orientation handed back is always 1), converted to
// 8-bit RGB(A) by libheif and streamed into the shrinker. When the file holds
// a thumbnail that is already large enough, that is decoded instead.
#include <libheif/heif.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/thumbs/formats/box_shrink.h"
#include "core/thumbs/formats/decoders.h"
#include "support/file_reader.h"
#include "support/fs.h"

namespace brivanto::thumbs::formats {

namespace {

struct ContextFree {
  void operator()(heif_context* c) const noexcept { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const noexcept { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(heif_image* i) const noexcept { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const noexcept { heif_decoding_options_free(o); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

Error heifError(const heif_error& err) {
  return Error(std::string("heif: ") + (err.message ? err.message : "error"));
}

// libheif reads the file through this as it needs it, also while decoding:
// it must outlive the context.
std::int64_t readerPosition(void* user) {
  return static_cast<std::int64_t>(static_cast<fs::FileReader*>(user)->position());
}
int readerRead(void* data, std::size_t size, void* user) {
  const std::int64_t got = static_cast<fs::FileReader*>(user)->read(data, size);
  return got >= 0 && static_cast<std::size_t>(got) == size ? 0 : -1;
}
int readerSeek(std::int64_t position, void* user) {
  if (position < 0) return -1;
  static_cast<fs::FileReader*>(user)->seek(static_cast<std::uint64_t>(position));
  return 0;
}
heif_reader_grow_status readerWait(std::int64_t target, void* user) {
  return target >= 0 && static_cast<std::uint64_t>(target) <= static_cast<fs::FileReader*>(user)->size()
             ? heif_reader_grow_status_size_reached
             : heif_reader_grow_status_size_beyond_eof;
}
constexpr heif_reader kFileReader{1, readerPosition, readerRead, readerSeek, readerWait};

Result<std::unique_ptr<heif_context, ContextFree>> openContext(const Source& source, fs::FileReader& reader) {
  std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
  if (!ctx) return fail("heif: out of memory");
  // No side of any image in the file, grid tiles included, may pass 16384
  // (no camera's picture is longer): a crafted tile of 38427 x 55986 pixels
  // would otherwise have libheif allocate gigabytes for a 600-byte file.
  heif_context_set_maximum_image_size_limit(ctx.get(), 16385);
  const heif_error err = source.isFile()
                             ? heif_context_read_from_reader(ctx.get(), &kFileReader, &reader, nullptr)
                             : heif_context_read_from_memory_without_copy(ctx.get(), source.bytes.data(),
                                                                          source.bytes.size(), nullptr);
  if (err.code != heif_error_Ok) return fail(heifError(err));
  return ctx;
}

Result<Handle> primaryImage(heif_context* ctx) {
  heif_image_handle* handle = nullptr;
  const heif_error err = heif_context_get_primary_image_handle(ctx, &handle);
  if (err.code != heif_error_Ok) return fail(heifError(err));
  return Handle(handle);
}

// A thumbnail of the same shape that still meets the minimum sides, if any.
Handle usableThumbnail(heif_image_handle* primary, int width, int height, const DecodeRequest& request) {
  if (request.minWidth <= 0 && request.minLongSide <= 0) return nullptr;
  const int count = heif_image_handle_get_number_of_thumbnails(primary);
  if (count <= 0) return nullptr;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  for (const heif_item_id id : ids) {
    heif_image_handle* thumb = nullptr;
    if (heif_image_handle_get_thumbnail(primary, id, &thumb).code != heif_error_Ok) continue;
    Handle owned(thumb);
    const int tw = heif_image_handle_get_width(thumb), th = heif_image_handle_get_height(thumb);
    const bool bigEnough = tw >= request.minWidth && std::max(tw, th) >= request.minLongSide;
    // Same aspect ratio within a pixel of rounding: a letterboxed or cropped
    // thumbnail would show a different picture.
    const bool sameShape =
        std::llabs(static_cast<long long>(tw) * height - static_cast<long long>(th) * width) <=
        static_cast<long long>(std::max(width, height));
    if (bigEnough && sameShape) return owned;
  }
  return nullptr;
}

}  // namespace

Result<DecodedImage> decodeHEIF(const Source& source, const DecodeRequest& request) {
  fs::FileReader reader(source.fd);
  auto ctx = openContext(source, reader);
  if (!ctx) return fail(ctx.error());
  auto primary = primaryImage(ctx->get());
  if (!primary) return fail(primary.error());
  const int fullWidth = heif_image_handle_get_width(primary->get());
  const int fullHeight = heif_image_handle_get_height(primary->get());
  if (fullWidth < 1 || fullHeight < 1 || image::exceedsPixelLimit(fullWidth, fullHeight)) {
    return fail("heif: unsupported image size");
  }

  Handle thumbnail = usableThumbnail(primary->get(), fullWidth, fullHeight, request);
  heif_image_handle* handle = thumbnail ? thumbnail.get() : primary->get();
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle) != 0;

  // libheif decodes whole pictures only: the planes (1.5 bytes a pixel)
  // and the interleaved copy are held at once.
  LargeDecodeSlot slot;
  const std::int64_t pixels =
      std::int64_t{heif_image_handle_get_width(handle)} * heif_image_handle_get_height(handle);
  if (auto r = slot.acquire(pixels * (alpha ? 6 : 5), request.context); !r) return fail(r.error());

  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return fail("heif: out of memory");
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  const heif_error err =
      heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  std::unique_ptr<heif_image, ImageRelease> image(decoded);
  if (err.code != heif_error_Ok) return fail(heifError(err));
  if (request.context.done()) return fail(*request.context.err());

  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!plane || width < 1 || height < 1 ||
      heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
    return fail("heif: decoder returned no 8-bit image");
  }

  BoxShrinker shrinker(width, height, shrinkFactor(width, height, request.minWidth, request.minLongSide),
                       request.background);
  const PixelLayout layout =
      !alpha ? PixelLayout::RGB : (premultiplied ? PixelLayout::RGBAPremultiplied : PixelLayout::RGBA);
  for (int y = 0; y < height; ++y) shrinker.addRow(plane + static_cast<std::size_t>(y) * stride, layout);

  DecodedImage out;
  out.image = shrinker.take();
  out.fullWidth = fullWidth;
  out.fullHeight = fullHeight;
  return out;
}

namespace {

Result<std::vector<std::uint8_t>> primaryExif(const Source& source) {
  fs::FileReader reader(source.fd);
  auto ctx = openContext(source, reader);
  if (!ctx) return fail(ctx.error());
  auto primary = primaryImage(ctx->get());
  if (!primary) return fail(primary.error());
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(primary->get(), "Exif", &id, 1) < 1) {
    return std::vector<std::uint8_t>{};
  }
  const std::size_t size = heif_image_handle_get_metadata_size(primary->get(), id);
  std::vector<std::uint8_t> block(size);
  const heif_error err = heif_image_handle_get_metadata(primary->get(), id, block.data());
  if (err.code != heif_error_Ok) return fail(heifError(err));
  // The block starts with a 4-byte big-endian offset from its end to the TIFF header.
  if (block.size() < 4) return fail("heif: Exif block too short");
  const std::uint64_t skip = 4 + (std::uint64_t{block[0]} << 24 | std::uint64_t{block[1]} << 16 |
                                  std::uint64_t{block[2]} << 8 | std::uint64_t{block[3]});
  if (skip + 8 > block.size()) return fail("heif: Exif block too short");
  return std::vector<std::uint8_t>(block.begin() + static_cast<std::ptrdiff_t>(skip), block.end());
}

}  // namespace

Result<std::vector<std::uint8_t>> readHEIFExif(const std::string& path) {
  auto file = fs::openRegularFile(path);
  if (!file) return fail(file.error());
  return primaryExif(Source{file->get(), {}});
}

Result<std::vector<std::uint8_t>> readHEIFExifFd(int fd) {
  return primaryExif(Source{fd, {}});
}

Result<std::vector<std::uint8_t>> readHEIFExifBytes(std::span<const std::uint8_t> bytes) {
  return primaryExif(Source{-1, bytes});
}

}  // namespace brivanto::thumbs::formats
