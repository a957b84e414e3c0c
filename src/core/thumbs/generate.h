// Making one thumbnail: a baseline JPEG at quality 75, 256 pixels wide (an
// EXIF thumbnail that is narrower keeps its size), turned upright.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/raw/libraw/rgba_image.h"
#include "support/error.h"

namespace brivanto::thumbs {

inline constexpr int kThumbWidth = 256;
inline constexpr int kThumbQuality = 75;
// At most this many generations do work at once, process-wide.
inline constexpr int kGenerationSlots = 4;

// Makes the thumbnail of `source` at `cachePath`: from the companion JPEG of
// a RAW file, else from the JPEG preview embedded in the RAW file, else from
// the file itself. Waits for one of the process-wide generation slots. On
// success the cache file exists and is complete (renamed into place); on
// failure nothing of this call is left behind.
Result<void> generateThumb(const std::string& source, const std::string& cachePath);

// The thumbnail of the JPEG file at `path`, encoded.
Result<std::vector<std::uint8_t>> thumbFromJPEGFile(const std::string& path, int maxWidth);

// The thumbnail pixels of a whole JPEG file held in memory: its EXIF
// thumbnail when that decodes, else the whole image scaled to maxWidth.
Result<raw::RGBAImage> thumbFromJPEGData(std::string_view jpeg, int maxWidth);

// An EXIF thumbnail, shrunk to maxWidth when wider (never enlarged), upright.
Result<raw::RGBAImage> processEmbeddedThumb(std::string_view jpeg, int maxWidth, int orientation);
// A whole JPEG scaled to maxWidth (enlarged when narrower), upright.
Result<raw::RGBAImage> fallbackFullResize(std::string_view jpeg, int maxWidth, int orientation);

// Pixels of a decoded image scaled to maxWidth x max(H * maxWidth / W, 1)
// from its full size W x H (bilinear), then turned upright.
raw::RGBAImage scaleToWidthUpright(const raw::RGBAImage& decoded, int fullWidth, int fullHeight, int maxWidth,
                                   int orientation);

// Encodes at kThumbQuality.
Result<std::vector<std::uint8_t>> encodeThumb(const raw::RGBAImage& pixels);

// Generations doing work now, the most seen at once since the last reset,
// and how many have started since the process began.
struct GenerationCounts {
  int running = 0;
  int peak = 0;
  long long started = 0;
};
GenerationCounts generationCounts();
void resetGenerationPeak();

}  // namespace brivanto::thumbs
