// SPDX-License-Identifier: GPL-3.0-or-later
// Where a photograph's sidecar lives, and how a sidecar is written.
#pragma once

#include <string>
#include <string_view>

#include "core/xmp/records.h"
#include "support/error.h"

namespace brivanto::xmp {

// True unless a status query says nothing is there; a path that cannot be
// queried for another reason (permission) counts as existing.
bool checkFileExists(const std::string& path);

// name + ".xmp" when that file exists, else stem + ".xmp" (IMG_1.CR2.xmp,
// else IMG_1.xmp). Decided afresh on every call.
std::string sidecarPath(const std::string& photoPath);

// The whole sidecar file for `record`, byte for byte.
std::string encodeSidecar(const XMPMetaEncode& record);

// Replaces the sidecar with `content` atomically (temporary file in the same
// folder, then a rename): a reader sees the old or the new file, never a
// part. An existing file keeps its permission bits, a new one gets 0644.
// "Error writing file" on failure.
Result<void> writeSidecar(const std::string& sidecar, std::string_view content);

}  // namespace brivanto::xmp
