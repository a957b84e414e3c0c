// SPDX-License-Identifier: GPL-3.0-or-later
// The camera, lens, exposure and capture-time record of a photograph, read
// from its EXIF data: a JPEG's Exif segment, a TIFF stream (TIFF files and
// the RAW formats built on TIFF), or a bare EXIF block as other decoders
// hand it over (HEIC).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/image/photo_metadata.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::jpeg {

// Picks the input by its first four bytes: a TIFF header is decoded as a
// whole TIFF stream, "Exif\0\0" as a bare EXIF block, anything else as a
// JPEG whose Exif APP1 segment is read. Fails ("open JPEG: ...",
// "read JPEG EXIF: ...") when there is no EXIF data to read; single tags
// that are missing or malformed only give zero values.
Result<image::PhotoMetadata> ReadJPEGMetadata(const Context& ctx, const std::string& path);

// The same tag readers over EXIF bytes already in memory: a TIFF header, or
// "Exif\0\0" followed by one.
Result<image::PhotoMetadata> readExifBlockMetadata(std::span<const std::uint8_t> bytes);

}  // namespace brivanto::jpeg
