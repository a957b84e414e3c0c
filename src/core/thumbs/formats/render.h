// JPEG renderings of PNG, TIFF and HEIF frames: the filmstrip thumbnail and
// the viewer image, made the way a JPEG's thumbnail and a RAW file's render
// are (same width rule, quality and orientation handling).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/raw/libraw/rgba_image.h"
#include "core/thumbs/formats/decode.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::thumbs::formats {

inline constexpr int kThumbWidth = 256;
inline constexpr int kThumbQuality = 75;
inline constexpr int kViewerMaxSide = 2048;
inline constexpr int kViewerQuality = 90;

// 256 wide (enlarged when narrower), height in proportion, then turned
// upright; quality 75.
Result<std::vector<std::uint8_t>> renderThumbnail(ImageFormat format, const std::string& path);

// At most 2048 on the longer side (never enlarged), upright; quality 90.
// Stops with the context's error once it ends.
Result<std::vector<std::uint8_t>> renderViewerImage(const Context& context, ImageFormat format,
                                                    const std::string& path);

// The image turned upright for an EXIF orientation; values outside 2..8 copy.
raw::RGBAImage orient(const raw::RGBAImage& image, int orientation);

}  // namespace brivanto::thumbs::formats
