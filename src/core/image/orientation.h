// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF orientation: turning decoded pixels upright.
#pragma once

#include "core/image/rgba_image.h"

namespace brivanto::image {

// True for 5, 6, 7 and 8, the orientations that swap width and height.
bool orientationSwapsDimensions(int orientation);

// A new image, rows packed, with the source's pixels mapped by EXIF
// `orientation` (values outside 2..8 copy as they are). The source's rows
// may be padded: each is read at its `stride`.
RGBAImage applyOrientation(const RGBAImage& src, int orientation);

}  // namespace brivanto::image
