// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/browser/folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "support/fs.h"
#include "support/quote.h"

namespace brivanto::shell::browser {

namespace {

// Relative paths are refused rather than resolved against the working directory.
Result<std::string> absoluteFolder(const std::string& path) {
  if (path.empty()) return fail("path is empty");
  if (path.front() != '/') return fail("not an absolute path: " + quote(path));
  return fs::cleanPath(path);
}

// This expects a cleaned path without a trailing slash. "/" gives "" (no parent), "/home" gives
// "/", and "/home/x" gives "/home".
std::string parentOf(const std::string& clean) {
  if (clean == "/") return "";
  auto slash = clean.rfind('/');
  return slash == 0 ? "/" : clean.substr(0, slash);
}

}  // namespace

Result<app::FolderListing> listFolders(const std::string& path) {
  auto folder = absoluteFolder(path);
  if (!folder) return fail(Error::wrap("list folders", folder.error()));
  // The unique_ptr with closedir closes the directory on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder->c_str()), ::closedir);
  if (!dir) return fail(Error::wrap("list folders", Error::pathError("open", *folder, errno)));

  app::FolderListing listing{*folder, parentOf(*folder), {}};
  while (dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    // Names starting with "." are skipped, which hides ".", ".." and hidden folders.
    if (name.empty() || name.front() == '.') continue;
    bool isDir = e->d_type == DT_DIR;
    // Links are followed through stat, so a link to a folder is listed and a broken link is
    // skipped. Entries of unknown type get the same check.
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isDir = ::stat(fs::joinPath(*folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) listing.Folders.push_back(std::move(name));
  }
  // readdir returns entries in no set order, so they are sorted byte-wise.
  std::sort(listing.Folders.begin(), listing.Folders.end());
  return listing;
}

Result<std::string> existingFolder(const std::string& path) {
  auto folder = absoluteFolder(path);
  // This error is returned unwrapped, and the caller adds its own context.
  if (!folder) return folder;
  struct stat st {};
  if (::stat(folder->c_str(), &st) != 0) return fail(Error::pathError("stat", *folder, errno));
  if (!S_ISDIR(st.st_mode)) return fail(Error::pathError("stat", *folder, ENOTDIR));
  return folder;
}

std::string folderNameProblem(const std::string& name) {
  if (name.empty()) return "folder name is empty";
  if (name == "." || name == "..") return "invalid folder name " + quote(name);
  if (name.find('/') != std::string::npos) return "folder name must not contain \"/\": " + quote(name);
  if (name.find('\0') != std::string::npos) return "folder name must not contain a NUL byte";
  return "";
}

Result<std::string> makeFolder(const std::string& parent, const std::string& name) {
  // The name is checked before the parent, so a bad name is reported even when the parent is also
  // invalid.
  if (auto problem = folderNameProblem(name); !problem.empty()) return fail("create folder: " + problem);
  auto folder = absoluteFolder(parent);
  if (!folder) return fail(Error::wrap("create folder", folder.error()));
  std::string path = fs::joinPath(*folder, name);
  // Mode 0777 is reduced by the process umask. A name that already exists fails with EEXIST.
  if (::mkdir(path.c_str(), 0777) != 0)
    return fail(Error::wrap("create folder", Error::pathError("mkdir", path, errno)));
  return path;
}

}  // namespace brivanto::shell::browser
