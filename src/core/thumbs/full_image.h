// The seam for decoding a whole photograph of a format other than JPEG into
// pixels for its thumbnail. Each format is one function in a file of its
// own, listed in full_image.cpp; JPEG (with its EXIF thumbnail shortcut)
// and RAW previews have their own path in generate.cpp.
#pragma once

#include <string>
#include <string_view>

#include "core/thumbs/bitmap.h"
#include "support/error.h"

namespace brivanto::thumbs {

struct DecodedImage {
  Bitmap pixels;      // 3 or 4 channels; may be shrunk on load, never below minWidth wide
  int fullWidth = 0;  // the image's own size, which sets the thumbnail's proportions
  int fullHeight = 0;
  int orientation = 1;  // EXIF orientation (1 when the file has none)
};

// Decodes the file at `path`; `minWidth` lets a decoder shrink on load.
using FullImageDecoder = Result<DecodedImage> (*)(const std::string& path, int minWidth);

// The decoder for the file's extension (any case), or nullptr: such files
// are read as JPEG.
FullImageDecoder fullImageDecoderFor(std::string_view path);

}  // namespace brivanto::thumbs
