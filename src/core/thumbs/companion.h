// The JPEG a camera wrote beside a RAW file.
#pragma once

#include <optional>
#include <string>

namespace brivanto::thumbs {

// For a RAW path, its companion JPEG in the same folder as the listing
// folds it (`fileutil::companionJPEGName`, with the files that exist there
// and are not folders); nullopt otherwise (also for any path that is not a
// RAW file).
std::optional<std::string> findCompanionJPEG(const std::string& path);

}  // namespace brivanto::thumbs
