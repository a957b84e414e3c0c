#include "core/thumbs/formats/decode.h"

#include "core/fileutil/image.h"
#include "core/thumbs/formats/decoders.h"
#include "support/ascii.h"
#include "support/fs.h"

namespace brivanto::thumbs::formats {

namespace {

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
  return fail("unknown image format");
}

}  // namespace

std::optional<ImageFormat> formatOf(std::string_view path) {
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
  return decode(format, Source{file->get(), {}}, request);
}

Result<DecodedImage> decodeBytes(ImageFormat format, std::span<const std::uint8_t> bytes,
                                 const DecodeRequest& request) {
  return decode(format, Source{-1, bytes}, request);
}

}  // namespace brivanto::thumbs::formats
