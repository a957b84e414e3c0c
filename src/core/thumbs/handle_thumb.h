// SPDX-License-Identifier: GPL-3.0-or-later
// The cached-or-made thumbnail of one photograph, shared by the image
// server's "/thumb/" answers and background pre-generation.
#pragma once

#include <string>

#include "support/error.h"

namespace brivanto::thumbs {

// The thumbnail's cache path, made first when missing. A cached thumbnail
// costs one status query; otherwise one generation per photograph path runs
// at a time (concurrent callers for that path wait and share its outcome),
// and at most one per logical processor.
Result<std::string> handleThumb(const std::string& photoPath);

// The same ahead of need, outcome dropped: it waits while any request is
// waiting for a generation slot, never takes the last free slot, and skips
// a photograph whose generation is already under way.
void handleThumbInBackground(const std::string& photoPath);

}  // namespace brivanto::thumbs
