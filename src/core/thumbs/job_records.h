// SPDX-License-Identifier: GPL-3.0-or-later
// The records a decoder helper sends back beside or instead of a JPEG: a
// RAW file's metadata and its sensor-data histogram, as bytes. Reading
// checks every length and count, so a helper gone wrong cannot make the
// program allocate or read past what it sent.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/image/photo_metadata.h"
#include "core/raw/libraw/raw_histogram.h"
#include "support/error.h"

namespace brivanto::thumbs {

std::vector<std::uint8_t> encodeMetadata(const image::PhotoMetadata& m);
Result<image::PhotoMetadata> decodeMetadata(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encodeHistogram(const raw::RawHistogram& h);
Result<raw::RawHistogram> decodeHistogram(std::span<const std::uint8_t> bytes);

}  // namespace brivanto::thumbs
