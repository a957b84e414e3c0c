// SPDX-License-Identifier: GPL-3.0-or-later
// Showing a file in the file manager and reading a file for the page.
#include "app/app.h"
#include "support/fs.h"

namespace brivanto::app {

Result<void> App::RevealFile(const std::string& path) {
  return fileManager_->Reveal(shellContext().ctx, path);
}

Result<std::string> App::ReadFile(const std::string& path) {
  return fs::readFile(path);
}

}  // namespace brivanto::app
