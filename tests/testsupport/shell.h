// SPDX-License-Identifier: GPL-3.0-or-later
// Running the peer tools (ImageMagick, exiftool, libheif's tools) from tests.
#pragma once

#include <string>

namespace brivanto::testsupport {

// Runs a shell command and returns its standard output; a command that cannot
// start or exits non-zero fails the current test (and the output so far is
// returned).
std::string shell(const std::string& command);
// True when `tool` is on the PATH.
bool have(const std::string& tool);
// `path` in single quotes for the shell.
std::string quoted(const std::string& path);

}  // namespace brivanto::testsupport
