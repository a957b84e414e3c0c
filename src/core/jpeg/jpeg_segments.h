// The Exif APP1 segment of a JPEG file, found by walking the header segments.
#pragma once

#include <optional>
#include <string>

#include "support/error.h"

namespace brivanto::jpeg::detail {

// The payload of the first APP1 segment that begins with "Exif\0\0" (the
// identifier included), read with pread from `fd`; nullopt when the header
// ends (start of scan) without one. Fails when the file is not a JPEG or its
// segments run past the end.
Result<std::optional<std::string>> findExifSegment(int fd);

}  // namespace brivanto::jpeg::detail
