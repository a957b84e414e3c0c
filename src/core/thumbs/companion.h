// The JPEG a camera wrote beside a RAW file.
#pragma once

#include <optional>
#include <string>

namespace brivanto::thumbs {

// For a RAW path, the first of stem + ".jpg", ".jpeg", ".JPG", ".JPEG" in the
// same folder that exists, spelled as tried; nullopt otherwise (also for any
// path that is not a RAW file).
std::optional<std::string> findCompanionJPEG(const std::string& path);

}  // namespace brivanto::thumbs
