// SPDX-License-Identifier: GPL-3.0-or-later
// macOS: Finder selects the item in a window of its folder.
#include "core/desktop/reveal.h"

namespace brivanto::desktop {
namespace {

class fileManager : public FileManager {
 public:
  Result<void> Reveal(const Context& ctx, const std::string& path) override {
    auto abs = revealTarget(path);
    if (!abs) return fail(abs.error());
    return run(ctx, "open", {"-R", *abs});
  }
};

}  // namespace

std::unique_ptr<FileManager> newFileManager() {
  return std::make_unique<fileManager>();
}

}  // namespace brivanto::desktop
