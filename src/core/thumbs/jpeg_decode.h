// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG decoding for thumbnails (libjpeg-turbo), shrinking in the DCT domain.
#pragma once

#include <string_view>

#include "core/image/rgba_image.h"
#include "support/error.h"

namespace brivanto::thumbs {

struct DecodedJPEG {
  image::RGBAImage pixels;  // possibly shrunk on load; alpha unused
  int fullWidth = 0;        // the image's own size
  int fullHeight = 0;
};

// Decodes `data` at the smallest of libjpeg-turbo's scales (1/8 .. 1) whose
// width is still at least `minWidth` (minWidth <= 0: full size). Shrinking
// while decoding skips most of the inverse DCT and colour work, which is
// where the time of a 24 MP decode goes. Corrupt-data warnings are not
// errors: what was decoded is used, as a browser would show it.
Result<DecodedJPEG> decodeJPEG(std::string_view data, int minWidth);

// Bounds what libjpeg-turbo itself may allocate for one decode. A progressive
// (or multi-scan) JPEG is held whole as DCT coefficients, 3 to 6 bytes a
// pixel whatever the output scale, so a file of a few hundred bytes claiming
// 14000 x 14000 would take over half a gigabyte; with the bound such a decode
// fails before allocating. TurboJPEG reads the bound from $JPEGMEM when each
// decoder is made, so call this once from main, before any thread starts.
void limitJPEGDecoderMemory();

}  // namespace brivanto::thumbs
