// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG renderings of PNG, TIFF and HEIF frames: the filmstrip thumbnail and
// the viewer image, made the way a JPEG's thumbnail and a RAW file's render
// are (sizes and qualities of core/image/renditions.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/thumbs/formats/decode.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::thumbs::formats {

// kThumbWidth wide (enlarged when narrower), height in proportion, turned
// upright; at kThumbQuality.
Result<std::vector<std::uint8_t>> renderThumbnail(ImageFormat format, const std::string& path);
Result<std::vector<std::uint8_t>> renderThumbnail(ImageFormat format, int fd);

// At most kViewerMaxSide on the longer side (never enlarged), upright; at
// kViewerQuality. Stops with the context's error once it ends.
Result<std::vector<std::uint8_t>> renderViewerImage(const Context& context, ImageFormat format,
                                                    const std::string& path);
// The same on a file already opened by fs::openRegularFile, which the caller keeps open.
Result<std::vector<std::uint8_t>> renderViewerImage(const Context& context, ImageFormat format, int fd);

}  // namespace brivanto::thumbs::formats
