// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon, compiled into the program.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace brivanto::shell::gtk {

// A new reference to the 256x256 icon, or nullptr if it cannot be decoded.
GdkPixbuf* loadAppIcon();

}  // namespace brivanto::shell::gtk
