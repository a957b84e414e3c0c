// SPDX-License-Identifier: GPL-3.0-or-later
// Decoded pixels brought to the size they are shown at and turned upright:
// the last step before encoding, shared by thumbnails and viewer images.
#pragma once

#include "core/image/rgba_image.h"
#include "core/image/scale.h"

namespace brivanto::image {

// `decoded` scaled to `size` (bilinear; as it is when the size matches),
// then turned upright for EXIF `orientation`.
RGBAImage scaledUpright(const RGBAImage& decoded, Size size, int orientation);

// The thumbnail rule: `width` wide and max(H * width / W, 1) high, where
// W x H is the picture's full size (a decoder that shrank it may have
// rounded its sides), enlarged when narrower; then turned upright.
RGBAImage scaleToWidthUpright(const RGBAImage& decoded, int fullWidth, int fullHeight, int width,
                              int orientation);

}  // namespace brivanto::image
