// Developments of RAW files for the viewer, at most 2048 pixels on the
// longer side, cached once per file and modification time.
#pragma once

#include <string>

#include "support/context.h"
#include "support/error.h"

namespace brivanto::thumbs {

inline constexpr int kLargePreviewMaxDim = 2048;

// Develops `path` into `cachePath`. Ending `ctx` stops the development; a
// cancelled or failed call leaves neither the cache file nor a temporary one.
Result<void> generateLargePreview(const Context& ctx, const std::string& path, const std::string& cachePath);

}  // namespace brivanto::thumbs
