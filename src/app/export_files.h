// SPDX-License-Identifier: GPL-3.0-or-later
// The file work of an export: the destination check, the sidecar lookup and
// the copy of one file.
#pragma once

#include <string>
#include <vector>

#include "support/error.h"

namespace brivanto::app {

// The refusal shown to the user.
inline constexpr const char* kExportIntoSourceRefusal =
    "нельзя экспортировать фотографии в исходную папку: это может перезаписать оригиналы";

// Creates `destination` (with missing parents, 0755) and answers whether it is
// the folder of one of the frames, compared by device and file number, so a
// symbolic link or another spelling of the same folder is recognised.
Result<bool> exportDestinationIsSourceDirectory(const std::vector<std::string>& paths,
                                                const std::string& destination);

// The sidecars of a photo that exist: name + ".xmp", then stem + ".xmp".
std::vector<std::string> findXMPSidecars(const std::string& path);

// Streams `source` into a temporary file beside `destination` and renames it
// into place when complete: the destination never holds a truncated file
// under its real name, and a failed copy leaves no temporary file. An
// existing destination is replaced and keeps its permission bits.
Result<void> copyFile(const std::string& source, const std::string& destination);

// Last path element.
std::string baseName(const std::string& path);

}  // namespace brivanto::app
