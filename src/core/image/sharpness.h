// SPDX-License-Identifier: GPL-3.0-or-later
// How sharp a photograph is where it is sharpest: the measure that ranks the
// frames of a burst.
#pragma once

#include "core/image/rgba_image.h"

namespace brivanto::image {

// Local contrast where the picture is sharpest: per tile (about 16 across
// the shorter side) the variance of the luminance's second differences in
// the weakest of four directions, a directional form of the variance of the
// Laplacian; the score is the root of its mean over the sharpest 1/32 of
// the tiles (at least one), in grey levels. Judging the sharpest region
// instead of the whole frame lets a sharp subject on a blurred background
// score high; the weakest direction catches motion blur. Frames of one burst share
// size and exposure, so their scores compare directly; 0 for a picture
// smaller than 3 x 3.
double sharpnessScore(const RGBAImage& picture);

}  // namespace brivanto::image
