// SPDX-License-Identifier: GPL-3.0-or-later
// Making one thumbnail: a baseline JPEG of image::kThumbWidth pixels wide
// at image::kThumbQuality (an EXIF thumbnail that is narrower keeps its
// size), turned upright.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/renditions.h"
#include "core/image/rgba_image.h"
#include "support/error.h"

namespace brivanto::thumbs {

// At most this many generations do work at once, process-wide.
inline constexpr int kGenerationSlots = 4;

// Makes the thumbnail of `source` at `cachePath`: from the companion JPEG of
// a RAW file, else from the JPEG preview embedded in the RAW file, else from
// the file itself. Waits for one of the process-wide generation slots. On
// success the cache file exists and is complete (renamed into place); on
// failure nothing of this call is left behind.
//
// The frame's sharpness record is measured on the picture the thumbnail is
// decoded from. When the thumbnail comes from a JPEG's own EXIF thumbnail,
// measuring means decoding the whole file (some 20 times the thumbnail's
// cost): background generation does it (`WithThumbnail`); a thumbnail the
// page is waiting for does not (`OnlyIfDecoded`), and the record is then made
// when it is asked for (frameFacts).
enum class Scoring { WithThumbnail, OnlyIfDecoded };
Result<void> generateThumb(const std::string& source, const std::string& cachePath,
                           Scoring scoring = Scoring::WithThumbnail);

// The thumbnail pixels of a whole JPEG file held in memory: its EXIF
// thumbnail when that decodes, else the whole image scaled to maxWidth.
// Also the entry of the thumbnail fuzz target.
Result<image::RGBAImage> thumbFromJPEGData(std::string_view jpeg, int maxWidth);

// The encoded thumbnail of a RAW file's embedded JPEG preview (`jpeg`, in
// memory) and the sharpness of its picture, measured on the same decode.
Result<std::vector<std::uint8_t>> thumbFromEmbeddedPreview(std::string_view jpeg, std::optional<double>& score);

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
