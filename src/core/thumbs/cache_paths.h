// SPDX-License-Identifier: GPL-3.0-or-later
// Where thumbnails and rendered previews are cached: one file per source
// path and modification time, named by the MD5 of a key text.
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace brivanto::thumbs {

// $XDG_CACHE_HOME (absolute), else $HOME/.cache, else $TMPDIR, else /tmp.
std::string cacheBaseDir();

// MD5 of `text` as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view text);

// base/brivanto/thumbs/<2 digits>/<md5("thumb-v2_<path>_<mtime seconds>")>.jpg;
// fails with the error of reading the source's file information.
Result<std::string> thumbCachePath(const std::string& path);

// base/brivanto/previews/<md5("<path>_<mtime seconds>_large")>.jpg; fails like thumbCachePath.
Result<std::string> getRenderCachePath(const std::string& path);

// base/brivanto/previews/<md5("<path>_<mtime seconds>_full")>.jpg: the
// full-size development, beside the screen-sized one.
Result<std::string> getFullRenderCachePath(const std::string& path);

// Creates the folder of a cache file and its missing parents (0755 less the
// umask); fails with "mkdir: <cause>".
Result<void> makeParentFolder(const std::string& path);

}  // namespace brivanto::thumbs
