// SPDX-License-Identifier: GPL-3.0-or-later
// Developments of RAW files for the viewer, at most image::kViewerMaxSide
// pixels on the longer side, cached once per file and modification time.
#pragma once

#include <string>
#include <string_view>

#include "core/image/renditions.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::thumbs {

// True for the frames that browsers cannot draw and that the viewer gets a
// JPEG rendering of instead (TIFF, HEIF), cached like a RAW development.
bool needsViewerRendering(std::string_view path);

// Develops the RAW file `path` (or renders a TIFF or HEIF frame) into `cachePath`, a RAW file
// at most `maxSide` on the longer side (0: the sensor's full size). Ending `ctx` stops the
// development; a cancelled or failed call leaves neither the cache file nor a temporary one.
Result<void> generateLargePreview(const Context& ctx, const std::string& path, const std::string& cachePath,
                                  int maxSide = image::kViewerMaxSide);

}  // namespace brivanto::thumbs
