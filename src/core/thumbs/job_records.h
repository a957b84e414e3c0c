// SPDX-License-Identifier: GPL-3.0-or-later
// The records a decoder helper sends back beside or instead of a JPEG: a
// RAW file's metadata, its sensor-data histogram and where its embedded
// JPEG lies in it, as bytes. Reading
// checks every length and count, so a helper gone wrong cannot make the
// program allocate or read past what it sent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/image/photo_metadata.h"
#include "core/raw/libraw/raw_histogram.h"
#include "support/error.h"

namespace brivanto::thumbs {

std::vector<std::uint8_t> encodeMetadata(const image::PhotoMetadata& m);
Result<image::PhotoMetadata> decodeMetadata(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encodeHistogram(const raw::RawHistogram& h);
Result<raw::RawHistogram> decodeHistogram(std::span<const std::uint8_t> bytes);

// A RAW file's embedded JPEG as it lies in the file: `prefix` (bytes LibRaw
// puts before the file's, at most kMaxPreviewPrefix; often none), then
// `length` bytes of the file from `offset`.
struct PreviewRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string prefix;
  friend bool operator==(const PreviewRange&, const PreviewRange&) = default;
};
inline constexpr std::size_t kMaxPreviewPrefix = 64 * 1024;

std::vector<std::uint8_t> encodePreviewRange(const PreviewRange& r);
// Refuses an empty range, one that runs past 2^63, or a prefix too long.
Result<PreviewRange> decodePreviewRange(std::span<const std::uint8_t> bytes);

}  // namespace brivanto::thumbs
