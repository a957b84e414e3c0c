// EXIF orientation: turning decoded pixels upright.
#pragma once

#include "core/thumbs/bitmap.h"

namespace brivanto::thumbs {

// True for 5, 6, 7 and 8, the orientations that swap width and height.
bool orientationSwapsDimensions(int orientation);

// A new image with the source's pixels mapped by EXIF `orientation`
// (values outside 2..8 copy as they are). Keeps the channel count.
Bitmap applyOrientation(const Bitmap& src, int orientation);

}  // namespace brivanto::thumbs
