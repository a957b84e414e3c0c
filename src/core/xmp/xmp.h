// SPDX-License-Identifier: GPL-3.0-or-later
// Ratings and colour labels of photographs, kept in XMP sidecars beside them
// (and read, never written, from the packet a JPEG carries).
#pragma once

#include <string>

#include "core/xmp/marks.h"
#include "core/xmp/records.h"
#include "core/xmp/sidecar.h"
#include "support/error.h"

namespace brivanto::xmp {

// "XMP file not found": the sidecar does not exist.
extern const Error ErrXMPFileNotFound;
// "XMP segment not found": the JPEG carries no XMP packet.
extern const Error ErrXMPSegmentNotFound;

// Writes the rating into the photo's sidecar, keeping its label.
Result<void> SaveImageRating(const std::string& photoPath, int rating);
// Writes the label (none when empty) into the photo's sidecar, keeping its rating.
Result<void> SaveImageLabel(const std::string& photoPath, const std::string& label);

// Rating and label for the listing: from the sidecar, else from the JPEG's
// packet, else 0 and none. Only a sidecar that exists but cannot be read
// fails (the caller shows the frame as unmarked).
Result<Marks> GetImageMetadata(const std::string& photoPath);
// The label: from the sidecar, else from the JPEG's packet (an error when
// there is none).
Result<std::string> GetImageLabel(const std::string& photoPath);
// The rating of the JPEG's own packet; the sidecar is not consulted.
Result<int> ParseImageRating(const std::string& photoPath);

// The packet of a JPEG: one Description record per Description, with the
// rating of its Rating attribute; the first one's marks completed by
// readMarks (an attribute rating still wins).
Result<XMPMetaDecode> parseJpegFile(const std::string& photoPath);

}  // namespace brivanto::xmp
