// SPDX-License-Identifier: GPL-3.0-or-later
// Folders that arrive from the desktop: the command line and drops.
#include <sys/stat.h>

#include <utility>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "support/fs.h"
#include "support/utf8.h"

namespace brivanto::app {

std::string folderToOpen(const std::string& path) {
  if (path.empty()) return "";
  auto abs = fs::absPath(path);
  // Without a working folder a relative path cannot be resolved; opening it
  // as given fails visibly instead of guessing.
  std::string folder = abs ? *abs : path;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    auto slash = folder.find_last_of('/');
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  return folder;
}

void App::setStartFolder(const std::string& path) {
  std::lock_guard lock(startFolderMu_);
  startFolder_ = folderToOpen(path);
}

std::string App::TakeStartFolder() {
  std::lock_guard lock(startFolderMu_);
  return std::exchange(startFolder_, std::string());
}

void App::openFolderFromDesktop(const std::string& path) const {
  std::string folder = folderToOpen(path);
  if (folder.empty()) return;
  // In the bindings' lossless form, so a folder with a name that is not
  // UTF-8 opens as it is.
  emit("folder:open", nlohmann::json::array({utf8::escapeBytes(folder)}).dump());
}

}  // namespace brivanto::app
