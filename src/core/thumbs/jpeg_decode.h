// JPEG decoding for thumbnails (libjpeg-turbo), shrinking in the DCT domain.
#pragma once

#include <string_view>

#include "core/thumbs/bitmap.h"
#include "support/error.h"

namespace brivanto::thumbs {

struct DecodedJPEG {
  Bitmap pixels;      // RGB, possibly shrunk on load
  int fullWidth = 0;  // the image's own size
  int fullHeight = 0;
};

// Decodes `data` at the smallest of libjpeg-turbo's scales (1/8 .. 1) whose
// width is still at least `minWidth` (minWidth <= 0: full size). Shrinking
// while decoding skips most of the inverse DCT and colour work, which is
// where the time of a 24 MP decode goes. Corrupt-data warnings are not
// errors: what was decoded is used, as a browser would show it.
Result<DecodedJPEG> decodeJPEG(std::string_view data, int minWidth);

}  // namespace brivanto::thumbs
