// SPDX-License-Identifier: GPL-3.0-or-later
// Files and folders dropped on the window from a file manager. The web view
// would otherwise try to show a dropped file itself (a navigation the window
// refuses), so such drops are taken before it sees them and handed over as
// a path; drags that start inside the page stay the web view's.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivanto::shell::gtk {

// The first local file among dropped URIs ("file:///a%20b" -> "/a b"), or
// none when the drop holds only remote or malformed ones.
std::optional<std::string> firstLocalPath(const std::vector<std::string>& uris);

// Takes drops of files from other programs on `widget` and calls `open` with
// the first local path, on the main thread.
void takeFileDrops(GtkWidget* widget, std::function<void(const std::string& path)> open);

}  // namespace brivanto::shell::gtk
