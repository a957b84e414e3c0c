// SPDX-License-Identifier: GPL-3.0-or-later
// Showing a file in the system file manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/error.h"

namespace brivanto::desktop {

class FileManager {
 public:
  virtual ~FileManager() = default;
  // Shows `path` selected in the platform's file manager.
  virtual Result<void> Reveal(const Context& ctx, const std::string& path) = 0;
};

// The platform's implementation.
std::unique_ptr<FileManager> newFileManager();

// The checks every implementation makes before showing anything: "path is
// empty", "make absolute path: %w", "stat %q: %w" (with the absolute path).
// Returns the absolute, cleaned path of an item that exists.
Result<std::string> revealTarget(const std::string& path);

// Runs `name` (looked up on PATH, no shell) with `args` as separate words,
// output captured; the process is killed if `ctx` ends. Errors:
// "<name>: <failure>: <output>" or "<name>: <failure>".
Result<void> run(const Context& ctx, const std::string& name, const std::vector<std::string>& args);

}  // namespace brivanto::desktop
