/*
 * Finds the JPEG that sits beside a RAW file. A path that is not RAW gives nullopt at once.
 * Otherwise the fileutil naming rule is tried against names that stat finds in the same folder and
 * that are not folders.
 */
#include "core/thumbs/companion.h"

#include <sys/stat.h>

#include "core/fileutil/image.h"
#include "support/fs.h"

namespace brivanto::thumbs {

std::optional<std::string> findCompanionJPEG(const std::string& path) {
  if (!fileutil::IsRAW(path)) return std::nullopt;
  fs::PathParts parts = fs::splitPath(path);
  std::string folder(parts.folder);
  auto exists = [&](const std::string& name) {
    struct stat st;
    return ::stat((folder + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  };
  auto name = fileutil::companionJPEGName(parts.name, exists);
  if (!name) return std::nullopt;
  return fs::joinPath(parts.folder, *name);
}

}  // namespace brivanto::thumbs
