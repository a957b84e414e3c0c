// Making one thumbnail: a baseline JPEG at quality 75, 256 pixels wide (an
// EXIF thumbnail that is narrower keeps its size), turned upright.
#pragma once

#include <string>
#include <string_view>

#include "core/thumbs/bitmap.h"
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

// The thumbnail of the JPEG file at `path` written to `outPath`.
Result<void> generateThumbFromJPEG(const std::string& path, const std::string& outPath, int maxWidth);

// The thumbnail pixels of a whole JPEG file held in memory: its EXIF
// thumbnail when that decodes, else the whole image scaled to maxWidth.
Result<Bitmap> thumbFromJPEGData(std::string_view jpeg, int maxWidth);

// An EXIF thumbnail, shrunk to maxWidth when wider (never enlarged), upright.
Result<Bitmap> processEmbeddedThumb(std::string_view jpeg, int maxWidth, int orientation);
// A whole JPEG scaled to maxWidth (enlarged when narrower), upright.
Result<Bitmap> fallbackFullResize(std::string_view jpeg, int maxWidth, int orientation);

// Pixels of a decoded image scaled to maxWidth x max(H * maxWidth / W, 1)
// from its full size W x H (bilinear), then turned upright.
Bitmap scaleToWidthUpright(const Bitmap& decoded, int fullWidth, int fullHeight, int maxWidth,
                           int orientation);

// Encodes at kThumbQuality and writes `path` (created 0666 less the umask,
// truncated when it exists).
Result<void> writeThumbFile(const Bitmap& pixels, const std::string& path);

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
