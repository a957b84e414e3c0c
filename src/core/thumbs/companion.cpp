#include "core/thumbs/companion.h"

#include <sys/stat.h>

#include <array>
#include <string_view>

#include "core/fileutil/image.h"
#include "support/fs.h"

namespace brivanto::thumbs {

std::optional<std::string> findCompanionJPEG(const std::string& path) {
  if (!fileutil::IsRAW(path)) return std::nullopt;
  std::string_view p = path;
  std::size_t slash = p.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1);
  std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
  std::string_view stem = base.substr(0, base.size() - fileutil::extension(base).size());
  static constexpr std::array<std::string_view, 4> kinds = {".jpg", ".jpeg", ".JPG", ".JPEG"};
  for (std::string_view ext : kinds) {
    std::string candidate = fs::joinPath(dir, std::string(stem) + std::string(ext));
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace brivanto::thumbs
