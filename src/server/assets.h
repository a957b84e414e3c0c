// SPDX-License-Identifier: GPL-3.0-or-later
// The built page (frontend/dist), compiled into the program by
// tools/embed_assets.cpp.
#pragma once

#include <span>
#include <string_view>

namespace brivanto::server::assets {

struct Asset {
  std::string_view path;  // relative to the page root: "index.html", "assets/index.js"
  std::string_view contentType;
  std::string_view etag;  // quoted, derived from the bytes
  std::string_view data;
};

// Every embedded file, sorted by path (generated).
std::span<const Asset> all();

// The file at `path` (no leading slash), or nullptr.
const Asset* find(std::string_view path);

}  // namespace brivanto::server::assets
