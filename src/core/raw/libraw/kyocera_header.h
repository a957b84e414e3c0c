// SPDX-License-Identifier: GPL-3.0-or-later
// The header of a Kyocera (Contax N Digital) RAW file. LibRaw reads these
// files but reports its own maker name and no exposure values; the header
// holds what the camera wrote.
#pragma once

#include <optional>
#include <string>

#include "core/image/photo_metadata.h"

namespace brivanto::raw {

// Make, model, capture time, ISO, exposure time, f-number and focal length
// from the first 156 bytes of `path`; nullopt when it is no such file.
std::optional<image::PhotoMetadata> readKyoceraHeader(const std::string& path);

}  // namespace brivanto::raw
