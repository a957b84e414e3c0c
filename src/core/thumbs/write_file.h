// Writing a cache file's temporary output.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "support/error.h"

namespace brivanto::thumbs {

// Creates or truncates `path` with `mode` (less the umask) and writes
// `data`. A failed close counts: it can mean a lost write (NFS, quota).
Result<void> writeWholeFile(const std::string& path, std::string_view data, mode_t mode);

// Creates the folder of a cache file and its missing parents (0755 less the
// umask); fails with "mkdir: <cause>".
Result<void> makeParentFolder(const std::string& path);

}  // namespace brivanto::thumbs
