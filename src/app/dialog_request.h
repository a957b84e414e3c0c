// SPDX-License-Identifier: GPL-3.0-or-later
// The event data a shell without native dialogs sends the page to have it
// draw a folder chooser. Encoded here, with the bindings' codec, so the
// shells write no JSON of their own.
#pragma once

#include <string>

#include "app/shell.h"

namespace brivanto::app {

// The data of "dialog:choose-folder": a JSON array holding the request
// {Id, Title, DefaultDirectory, CanCreateFolders}; texts that are not UTF-8
// travel in the bindings' lossless form.
std::string folderDialogRequest(const std::string& id, const FolderDialogOptions& options);

}  // namespace brivanto::app
