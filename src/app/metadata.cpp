// SPDX-License-Identifier: GPL-3.0-or-later
// Photo information for the viewer: EXIF first, LibRaw when that fails.
// libheif and LibRaw read the file in a decoder helper.
#include "app/app.h"
#include "app/metadata_format.h"
#include "core/fileutil/image.h"
#include "core/jpeg/exif.h"
#include "core/raw/libraw/kyocera_header.h"
#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/formats/decode.h"

namespace brivanto::app {
namespace {

Metadata displayMetadata(const image::PhotoMetadata& m, bool fromExif) {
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
std::optional<image::PhotoMetadata> heifExif(const Context& ctx, const std::string& path) {
  if (ctx.done() || thumbs::formats::formatOf(path) != thumbs::formats::ImageFormat::HEIF)
    return std::nullopt;
  auto block = thumbs::heifExifUntrusted(ctx, path);
  if (!block || block->empty()) return std::nullopt;
  auto exif = jpeg::readExifBlockMetadata(*block);
  if (!exif) return std::nullopt;
  return *exif;
}

// Some RAW formats keep part of the exposure where EXIF does not (Canon's
// CRW holds ISO and focal length in its maker data): what EXIF lacks, LibRaw
// may know.
void fillFromLibRaw(const Context& ctx, const std::string& path, image::PhotoMetadata& m) {
  bool lacks = m.CameraMake.empty() || m.CameraModel.empty() || m.ISO == 0 || m.Shutter == 0 ||
               m.Aperture == 0 || m.FocalLength == 0 || !m.CapturedAt || m.Width == 0 || m.Height == 0;
  if (!lacks || !fileutil::IsRAW(path)) return;
  auto more = thumbs::rawMetadataUntrusted(ctx, path);
  if (!more) return;
  if (m.CameraMake.empty()) m.CameraMake = more->CameraMake;
  if (m.CameraModel.empty()) m.CameraModel = more->CameraModel;
  if (m.ISO == 0) m.ISO = more->ISO;
  if (m.Shutter == 0) m.Shutter = more->Shutter;
  if (m.Aperture == 0) m.Aperture = more->Aperture;
  if (m.FocalLength == 0) m.FocalLength = more->FocalLength;
  if (!m.CapturedAt) m.CapturedAt = more->CapturedAt;
  if (m.Width == 0 || m.Height == 0) m.Width = more->Width, m.Height = more->Height;
}

}  // namespace

Result<Metadata> App::GetImageMetadata(const std::string& path) {
  Context ctx = shellContext().ctx;
  if (auto exif = jpeg::ReadJPEGMetadata(ctx, path)) {
    fillFromLibRaw(ctx, path, *exif);
    return displayMetadata(*exif, true);
  }
  // LibRaw names this camera by its other brand and has no exposure for it.
  if (auto kyocera = raw::readKyoceraHeader(path)) {
    fillFromLibRaw(ctx, path, *kyocera);
    return displayMetadata(*kyocera, false);
  }
  if (auto exif = heifExif(ctx, path)) return displayMetadata(*exif, true);
  // The EXIF failure only selects this path; LibRaw's error is the one the page sees.
  auto fromRaw = thumbs::rawMetadataUntrusted(ctx, path);
  if (!fromRaw) return fail(fromRaw.error());
  return displayMetadata(*fromRaw, false);
}

}  // namespace brivanto::app
