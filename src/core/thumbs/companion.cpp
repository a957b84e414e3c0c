#include "core/thumbs/companion.h"

#include <sys/stat.h>

#include <array>
#include <string_view>

#include "core/fileutil/image.h"
#include "support/fs.h"

namespace brivanto::thumbs {

std::optional<std::string> findCompanionJPEG(const std::string& path) {
  if (!fileutil::IsRAW(path)) return std::nullopt;
  fs::PathParts parts = fs::splitPath(path);
  static constexpr std::array<std::string_view, 4> kinds = {".jpg", ".jpeg", ".JPG", ".JPEG"};
  for (std::string_view ext : kinds) {
    std::string candidate = fs::joinPath(parts.folder, std::string(parts.stem) + std::string(ext));
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace brivanto::thumbs
