#include <sys/stat.h>

#include <cerrno>

#include "core/xmp/sidecar.h"
#include "support/fs.h"

namespace brivanto::xmp {

bool checkFileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string sidecarPath(const std::string& photoPath) {
  std::string_view p = photoPath;
  std::size_t slash = p.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);

  std::string longForm = fs::joinPath(dir, std::string(name) + ".xmp");
  if (checkFileExists(longForm)) return longForm;
  return fs::joinPath(dir, std::string(stem) + ".xmp");
}

}  // namespace brivanto::xmp
