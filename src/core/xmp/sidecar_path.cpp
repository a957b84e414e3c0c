// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <cerrno>

#include "core/xmp/sidecar.h"
#include "support/fs.h"

namespace brivanto::xmp {

// errno is read only when stat failed, so EACCES or ENOTDIR count as existing and only ENOENT
// means absent.
bool checkFileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string sidecarPath(const std::string& photoPath) {
  fs::PathParts parts = fs::splitPath(photoPath);
  std::string longForm = fs::joinPath(parts.folder, std::string(parts.name) + ".xmp");
  // For /p/IMG_1.CR2 this tries /p/IMG_1.CR2.xmp; only when that is absent is /p/IMG_1.xmp
  // returned, whether or not it exists.
  if (checkFileExists(longForm)) return longForm;
  return fs::joinPath(parts.folder, std::string(parts.stem) + ".xmp");
}

}  // namespace brivanto::xmp
