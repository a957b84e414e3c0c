// Photo information for the viewer: EXIF first, LibRaw when that fails.
#include "app/app.h"
#include "app/metadata_format.h"
#include "core/jpeg/exif.h"
#include "core/raw/libraw/raw_decoder.h"
#include "core/thumbs/formats/decode.h"

namespace brivanto::app {
namespace {

Metadata displayMetadata(const raw::PhotoMetadata& m, bool fromExif) {
  Metadata out;
  out.Width = m.Width;
  out.Height = m.Height;
  out.CameraMake = m.CameraMake;
  out.CameraModel = m.CameraModel;
  out.LensMake = m.LensMake;
  out.LensModel = m.LensModel;
  out.ISO = m.ISO;
  out.Shutter = formatShutter(m.Shutter);
  out.Aperture = formatAperture(m.Aperture);
  out.FocalLength = m.FocalLength;
  // LibRaw does not report the exposure compensation.
  if (fromExif) out.ExposureBias = formatExposureBias(m.ExposureBias);
  out.CapturedAt = m.CapturedAt;
  return out;
}

// A HEIF file keeps its EXIF block in a box of its own, which libheif hands over.
std::optional<raw::PhotoMetadata> heifExif(const Context& ctx, const std::string& path) {
  if (ctx.done() || thumbs::formats::formatOf(path) != thumbs::formats::ImageFormat::HEIF)
    return std::nullopt;
  auto block = thumbs::formats::readHEIFExif(path);
  if (!block || block->empty()) return std::nullopt;
  auto exif = jpeg::readExifBlockMetadata(*block);
  if (!exif) return std::nullopt;
  return *exif;
}

}  // namespace

Result<Metadata> App::GetImageMetadata(const std::string& path) {
  Context ctx = shellContext().ctx;
  if (auto exif = jpeg::ReadJPEGMetadata(ctx, path)) return displayMetadata(*exif, true);
  if (auto exif = heifExif(ctx, path)) return displayMetadata(*exif, true);
  // The EXIF failure only selects this path; LibRaw's error is the one the page sees.
  auto fromRaw = raw::RawDecoder().ReadMetadata(ctx, path);
  if (!fromRaw) return fail(fromRaw.error());
  return displayMetadata(*fromRaw, false);
}

}  // namespace brivanto::app
