// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/desktop/reveal.h"
#include "support/fs.h"
#include "support/quote.h"

namespace brivanto::desktop {

// stat follows links, so a link whose target is missing fails with the stat error; on success the
// absolute path from fs::absPath is returned unchanged.
Result<std::string> revealTarget(const std::string& path) {
  if (path.empty()) return fail("path is empty");
  auto abs = fs::absPath(path);
  if (!abs) return fail(Error::wrap("make absolute path", abs.error()));
  struct stat st;
  if (stat(abs->c_str(), &st) != 0) {
    return fail(Error::wrap(fmt::format("stat {}", quote(*abs)), Error::fromErrno(errno)));
  }
  return abs;
}

}  // namespace brivanto::desktop
