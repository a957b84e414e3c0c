// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/formats/decode.h"

#include "core/fileutil/image.h"
#include "core/thumbs/formats/decoders.h"
#include "support/ascii.h"
#include "support/fs.h"
#include "support/semaphore.h"

namespace brivanto::thumbs::formats {

namespace {

// One at a time: a large decode holds hundreds of megabytes.
constexpr std::size_t kLargeDecodeSlots = 1;

// Never destroyed: background generations may still run at exit.
Semaphore& largeDecodes() {
  // A function-local static, so the first caller creates the semaphore and the language makes that
  // creation happen once even when several threads arrive together.
  static auto* gate = new Semaphore(kLargeDecodeSlots);
  return *gate;
}

// The single dispatch point behind decodeFile, decodeFd and decodeBytes; an already ended context
// fails here before any decoder is opened.
Result<DecodedImage> decode(ImageFormat format, const Source& source, const DecodeRequest& request) {
  if (request.context.done()) return fail(*request.context.err());
  switch (format) {
    case ImageFormat::PNG:
      return decodePNG(source, request);
    case ImageFormat::TIFF:
      return decodeTIFF(source, request);
    case ImageFormat::HEIF:
      return decodeHEIF(source, request);
  }
  // Reached only for a value outside the three enumerators, since every case returns.
  return fail("unknown image format");
}

}  // namespace

// Releases only when acquire succeeded, so a slot that was never needed or never obtained leaves
// the semaphore count unchanged.
LargeDecodeSlot::~LargeDecodeSlot() {
  if (held_) largeDecodes().release();
}

Result<void> LargeDecodeSlot::acquire(std::int64_t bytes, const Context& context) {
  // A second acquire on a held slot is a no-op, and anything under kLargeDecodeBytes (64 MiB)
  // takes no slot: a 10 MB decode returns at once.
  if (held_ || bytes < kLargeDecodeBytes) return {};
  // If the wait ends with the context's error, held_ stays false and the destructor releases
  // nothing.
  if (auto r = largeDecodes().acquire(context); !r) return r;
  held_ = true;
  return {};
}

std::optional<ImageFormat> formatOf(std::string_view path) {
  // Lower-casing makes the match case-insensitive: "IMG_1.HEIC" gives ".heic" and so HEIF.
  const std::string ext = ascii::toLower(fileutil::extension(path));
  if (ext == ".png") return ImageFormat::PNG;
  if (ext == ".tif" || ext == ".tiff") return ImageFormat::TIFF;
  if (ext == ".heic" || ext == ".heif") return ImageFormat::HEIF;
  return std::nullopt;
}

Result<DecodedImage> decodeFile(ImageFormat format, const std::string& path, const DecodeRequest& request) {
  if (request.context.done()) return fail(*request.context.err());
  auto file = fs::openRegularFile(path);
  if (!file) return fail(file.error());
  // The opened file stays owned by `file` until this returns, so the borrowed descriptor remains
  // valid for the whole decode.
  return decode(format, Source{file->get(), {}}, request);
}

Result<DecodedImage> decodeFd(ImageFormat format, int fd, const DecodeRequest& request) {
  return decode(format, Source{fd, {}}, request);
}

Result<DecodedImage> decodeBytes(ImageFormat format, std::span<const std::uint8_t> bytes,
                                 const DecodeRequest& request) {
  // A descriptor of -1 marks the source as in-memory for Source::isFile.
  return decode(format, Source{-1, bytes}, request);
}

}  // namespace brivanto::thumbs::formats
