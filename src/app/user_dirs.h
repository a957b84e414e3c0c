// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's well-known user folders (xdg-user-dirs).
#pragma once

#include <string>
#include <string_view>

namespace brivanto::app {

// The value of `key` (e.g. "XDG_PICTURES_DIR") in the text of a
// user-dirs.dirs file, with "$HOME" expanded to `home`; empty when the file
// does not name it, names it in a form the format does not allow, or names
// the home folder itself (the desktop's way of saying "none").
std::string userDirFromConfig(std::string_view contents, std::string_view key, std::string_view home);

// The user's Pictures folder when the desktop names one and it exists,
// else empty. Reads $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default).
std::string picturesDir();

}  // namespace brivanto::app
