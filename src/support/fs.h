// Small file-system helpers whose errors read like the system's own
// ("open /p/x: no such file or directory").
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "support/error.h"

namespace brivanto::fs {

// Whole-file read.
Result<std::string> readFile(const std::string& path);

// Replaces `path` atomically: the data goes to a temporary file in the same
// folder, is flushed to disk and renamed over the target, so a reader sees
// the old or the new content, never a part. An existing file keeps its
// permission bits; a new one gets `newFileMode` (less the umask). On failure
// the temporary file is removed and the target is untouched.
Result<void> writeFileAtomic(const std::string& path, std::string_view data, mode_t newFileMode);

// Creates `path` and any missing parents with `mode` (less the umask);
// an existing folder is no error. Errors read "mkdir <path>: <reason>".
Result<void> mkdirAll(const std::string& path, mode_t mode);

// Lexically cleaned path like Go's filepath.Clean ("a//b/../c" -> "a/c").
std::string cleanPath(std::string_view path);
// Joins and cleans (filepath.Join).
std::string joinPath(std::string_view a, std::string_view b);
// Absolute, cleaned path (relative ones against the working folder).
Result<std::string> absPath(std::string_view path);
// The user's home folder from $HOME, else the password database; "" if none.
std::string homeDir();

}  // namespace brivanto::fs
