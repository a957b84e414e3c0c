// SPDX-License-Identifier: GPL-3.0-or-later
// What the strip needs to group and rank the frames of a burst: how sharp
// each frame is and when it was taken. Measured from the picture the
// thumbnail is made of and cached beside the thumbnail, under its key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/image/photo_metadata.h"
#include "core/image/rgba_image.h"
#include "support/error.h"

namespace brivanto::thumbs {

struct FrameFacts {
  std::optional<double> score;             // image::sharpnessScore; nullopt when nothing could be scored
  std::optional<std::int64_t> capturedMs;  // capture time, milliseconds since 1970 UTC; nullopt: unknown
  friend bool operator==(const FrameFacts&, const FrameFacts&) = default;
};

// The thumbnail's cache path with ".facts" for ".jpg"; fails like thumbCachePath.
Result<std::string> factsCachePath(const std::string& path);

// The cached record of `path`, or nullopt when there is none (or it is unreadable).
std::optional<FrameFacts> cachedFacts(const std::string& path);

// The record of `path`: the cached one, else measured now (the companion
// JPEG, else the embedded preview, else the file itself, decoded at the
// thumbnail's DCT scale) and cached.
FrameFacts frameFacts(const std::string& path);

// Caches `facts` for `path` (a failure is dropped: the record is made again on request).
void storeFacts(const std::string& path, const FrameFacts& facts);

// The same beside the thumbnail at `thumbPath` (its name with ".facts").
void storeFactsBeside(const std::string& thumbPath, const FrameFacts& facts);

// The capture time of `source` (a JPEG or a RAW file), milliseconds since
// 1970 UTC; nullopt when it has none.
std::optional<std::int64_t> captureTimeMs(const std::string& source);
// The same from metadata already read; nullopt when the read failed.
std::optional<std::int64_t> captureTimeMs(const Result<image::PhotoMetadata>& meta);

// The score of a whole JPEG held in memory, decoded at the thumbnail's DCT
// scale; nullopt when it does not decode.
std::optional<double> scoreJPEG(std::string_view jpeg);

// The text of a record and back: "<score|-> <capturedMs|->\n".
std::string encodeFacts(const FrameFacts& facts);
std::optional<FrameFacts> decodeFacts(std::string_view text);

}  // namespace brivanto::thumbs
