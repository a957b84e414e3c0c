// SPDX-License-Identifier: GPL-3.0-or-later
// The two folder choosers.
#include <sys/stat.h>

#include "app/app.h"
#include "app/user_dirs.h"
#include "support/fs.h"

namespace brivanto::app {

Result<std::string> App::openDialog(app::FolderDialogOptions options, const std::string& defaultDirectory,
                                    const std::string& fallbackDirectory) {
  // Only an existing folder can be opened; a chooser pointed at anything else
  // falls back to a view where a typed path cannot be accepted.
  struct stat st {};
  if (!defaultDirectory.empty() && ::stat(defaultDirectory.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    options.defaultDirectory = defaultDirectory;
  } else if (!fallbackDirectory.empty()) {
    options.defaultDirectory = fallbackDirectory;
  } else {
    options.defaultDirectory = fs::homeDir();
  }
  auto* shell = awaitShellContext(std::chrono::seconds(5)).shell;
  if (shell == nullptr) return fail("window shell is not running");
  return shell->chooseFolder(options);
}

Result<std::string> App::OpenFolderDialog(const OpenDialogOptions& options) {
  app::FolderDialogOptions o;
  o.title = "Выберите папку с фотографиями";
  o.canCreateFolders = false;
  o.resolvesAliases = true;
  return openDialog(o, options.DefaultDirectory);
}

Result<std::string> App::OpenExportDialog(const OpenDialogOptions& options) {
  app::FolderDialogOptions o;
  o.title = "Выберите папку для экспорта";
  o.canCreateFolders = true;
  o.resolvesAliases = false;
  // Exports go where pictures live: the last destination (the page passes
  // it), else the desktop's Pictures folder, else home.
  return openDialog(o, options.DefaultDirectory, picturesDir());
}

}  // namespace brivanto::app
