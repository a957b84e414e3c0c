// SPDX-License-Identifier: GPL-3.0-or-later
// Decoders for the frames that are neither JPEG nor RAW (PNG, TIFF, HEIF),
// behind one call: opaque 8-bit pixels, shrunk cheaply while decoding, plus
// the orientation still to apply. Each format lives in its own file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/rgba_image.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::thumbs::formats {

enum class ImageFormat { PNG, TIFF, HEIF };

// By the lower-cased extension of the last path element: .png; .tif, .tiff;
// .heic, .heif. nullopt for anything else.
std::optional<ImageFormat> formatOf(std::string_view path);

struct RGB {
  std::uint8_t r = 0, g = 0, b = 0;
};

// The page's background (#161616): a transparent pixel becomes what the page
// would show through it.
inline constexpr RGB kPageBackground{0x16, 0x16, 0x16};

struct DecodeRequest {
  // The decoder may shrink by a whole factor as it decodes (a box average),
  // but keeps the width and the longer side at or above these (0: no bound;
  // two zeros ask for full size). The width is the stored one, before
  // orientation: a thumbnail is sized by it; a viewer image by the longer side.
  int minWidth = 0;
  int minLongSide = 0;
  RGB background = kPageBackground;
  // Checked between bands of rows; once it ends the decode stops with its error.
  Context context = Context::background();
};

struct DecodedImage {
  image::RGBAImage image;  // alpha 255 everywhere: transparency is already blended
  int orientation = 1;     // EXIF orientation still to apply; 1 when upright
  int fullWidth = 0;       // size before shrinking
  int fullHeight = 0;
};

Result<DecodedImage> decodeFile(ImageFormat format, const std::string& path, const DecodeRequest& request);
// The same on a file already opened by fs::openRegularFile (read with pread;
// the caller keeps it open).
Result<DecodedImage> decodeFd(ImageFormat format, int fd, const DecodeRequest& request);
Result<DecodedImage> decodeBytes(ImageFormat format, std::span<const std::uint8_t> bytes,
                                 const DecodeRequest& request);

// The EXIF block a HEIF file carries for its primary image, as a TIFF stream
// (from its "II*\0" or "MM\0*" header on); an empty vector when it has none.
Result<std::vector<std::uint8_t>> readHEIFExif(const std::string& path);
// The same on a file already opened by fs::openRegularFile.
Result<std::vector<std::uint8_t>> readHEIFExifFd(int fd);
Result<std::vector<std::uint8_t>> readHEIFExifBytes(std::span<const std::uint8_t> bytes);

}  // namespace brivanto::thumbs::formats
