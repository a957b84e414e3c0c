// SPDX-License-Identifier: GPL-3.0-or-later
// What App needs from the window shell, declared here where it is used.
// Depends on nothing but the support layer; the desktop (shell/gtk/) and
// browser (shell/browser/) shells implement it and tests pass a fake.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace brivanto::app {

struct FolderDialogOptions {
  std::string title;
  std::string defaultDirectory;  // "" = wherever the platform opens
  bool canCreateFolders = false;
  bool resolvesAliases = false;
  bool showHiddenFiles = false;
  bool treatPackagesAsFolders = false;
};

struct ShellInfo {
  bool NativeMenu = false;
  bool NativeDialogs = false;
};

// One folder's subfolders, for a folder chooser drawn by the page.
struct FolderListing {
  std::string Path;
  std::string Parent;  // "" at the root
  std::vector<std::string> Folders;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Delivers the event to every connected page; never blocks; dropped when
  // no page listens. `dataJson` is a JSON array of the event's values.
  virtual void emit(std::string_view name, std::string dataJson) = 0;

  // Shows one modal folder chooser (one at a time), blocking the caller until
  // the user answers. "" when cancelled.
  virtual Result<std::string> chooseFolder(const FolderDialogOptions& options) = 0;

  // Renders the application menu again from its record, asynchronously on the
  // shell's main thread.
  virtual void refreshMenu() = 0;

  virtual ShellInfo info() const = 0;

  // Folder choosers drawn by the page (a shell without native dialogs). The
  // page answers dialog `id` with a path ("" = cancelled), lists folders and,
  // where the open dialog allows it, creates one (returning its path).
  // A shell with native dialogs has none of these.
  virtual Result<void> answerFolderDialog(const std::string& /*id*/, const std::string& /*path*/) {
    return fail("folder dialogs are native in this window");
  }
  virtual Result<FolderListing> listFolders(const std::string& /*path*/) {
    return fail("folder dialogs are native in this window");
  }
  virtual Result<std::string> createFolder(const std::string& /*parent*/, const std::string& /*name*/) {
    return fail("folder dialogs are native in this window");
  }
};

}  // namespace brivanto::app
