// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/assets.h"

#include <algorithm>

namespace brivanto::server::assets {

const Asset* find(std::string_view path) {
  auto table = all();
  // lower_bound finds the first entry whose path is not less than `path`; it only works because
  // all() is sorted by path, and an exact compare is still needed.
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != table.end() && it->path == path ? &*it : nullptr;
}

}  // namespace brivanto::server::assets
