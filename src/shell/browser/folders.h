// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system side of the page-drawn folder chooser.
#pragma once

#include <string>

#include "app/shell.h"
#include "support/error.h"

namespace brivanto::shell::browser {

// The subfolders of the absolute folder `path`, sorted by name; hidden ones
// (a leading dot) are left out, links to folders count as folders. Parent is
// "" at the root.
Result<app::FolderListing> listFolders(const std::string& path);

// The cleaned absolute path of an existing folder.
Result<std::string> existingFolder(const std::string& path);

// "" when `name` can name a new folder inside another, else why not.
std::string folderNameProblem(const std::string& name);

// Creates folder `name` in the absolute folder `parent` and returns its path.
Result<std::string> makeFolder(const std::string& parent, const std::string& name);

}  // namespace brivanto::shell::browser
