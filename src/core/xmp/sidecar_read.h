// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a sidecar together with what a save needs to change it in place.
#pragma once

#include <string>

#include "core/xmp/decode.h"
#include "core/xmp/marks.h"
#include "support/error.h"

namespace brivanto::xmp {

struct SidecarContent {
  std::string text;
  PacketScan scan;
  Marks marks;
};

// ErrXMPFileNotFound when the sidecar does not exist (not logged); a read or
// decoding failure is logged and returned.
Result<SidecarContent> readSidecar(const std::string& sidecar);

}  // namespace brivanto::xmp
