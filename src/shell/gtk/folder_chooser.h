// SPDX-License-Identifier: GPL-3.0-or-later
// The native folder chooser, shown without a nested main loop so that quitting
// can close it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/shell.h"

namespace brivanto::shell::gtk {

// Shows a modal chooser over `parent` and calls `done` once with the chosen
// folder, or "" when the user cancels or closes it; the dialog is destroyed
// before `done` runs. Destroying the returned dialog from outside calls
// nothing. Main thread only.
GtkWidget* showFolderChooser(GtkWindow* parent, const app::FolderDialogOptions& options,
                             std::function<void(std::string)> done);

}  // namespace brivanto::shell::gtk
