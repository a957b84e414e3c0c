// SPDX-License-Identifier: GPL-3.0-or-later
// Small file-system helpers whose errors read like the system's own
// ("open /p/x: no such file or directory").
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace brivanto::fs {

// An open file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_ = -1;
};

// Opens `path` for reading, refusing at once what is not a regular file: a
// FIFO, a device or a socket would block a reader forever or never end.
// Errors read "open <path>: <reason>"; "read <path>: is a directory" and
// "read <path>: not a regular file" for the refused kinds.
Result<Fd> openRegularFile(const std::string& path);

// Whole-file read of a regular file (no size limit).
Result<std::string> readFile(const std::string& path);

// How replaceFile makes the new file and how hard it keeps it.
struct ReplaceRules {
  // The permission bits of a new file, less the umask; a file that is
  // replaced keeps its own.
  mode_t newFileMode = 0666;
  // The data is flushed to disk before the rename and the folder after it,
  // so a power cut brings back neither an old file nor loses the new one
  // (what a user wrote); caches and copies that can be made again skip it.
  bool durable = false;
  // A symbolic link stays one and the file it points to is replaced, and
  // that file must be writable (as writing in place would require); else a
  // link at `path` is itself replaced.
  bool inPlace = false;
};

// Replaces `path` atomically: `write` fills a hidden temporary file in the
// same folder (the descriptor is open for writing), which is then renamed
// over the target, so a reader sees the old or the new content, never a
// part. A failing close counts (it can mean a lost write). On any failure,
// the writer's included, the temporary file is removed, the target is
// untouched and the error names `path`.
Result<void> replaceFile(const std::string& path, const ReplaceRules& rules,
                         const std::function<Result<void>(int fd)>& write);
// The same with `data` as the whole content.
Result<void> replaceFile(const std::string& path, const ReplaceRules& rules, std::string_view data);

// replaceFile for what the user keeps (sidecars, settings): durable, in
// place, a new file with `newFileMode` less the umask.
Result<void> writeFileAtomic(const std::string& path, std::string_view data, mode_t newFileMode);

// A temporary name beside `path` for a file that replaces it:
// `prefix` + the name + `suffix`, the name cut short (at a character
// boundary) so that the whole stays within the file system's 255-byte limit
// on one name. The caller makes it unique (a counter, mkstemp's XXXXXX).
std::string temporarySibling(std::string_view path, std::string_view prefix, std::string_view suffix);

// Reads the process's file-creation mask; call once from main before any
// thread starts (reading it means setting it for a moment). Without that
// call it is read from /proc, which leaves it alone.
void rememberUmask();

// Creates `path` and any missing parents with `mode` (less the umask);
// an existing folder is no error. Errors read "mkdir <path>: <reason>".
Result<void> mkdirAll(const std::string& path, mode_t mode);

// The parts of a path: "/p/IMG_1.CR2" -> folder "/p/" (with its trailing
// separator, "" for a bare name), name "IMG_1.CR2", stem "IMG_1",
// extension ".CR2" (from the last dot of the name, "" without one).
struct PathParts {
  std::string_view folder, name, stem, extension;
};
PathParts splitPath(std::string_view path);

// The shortest lexically equal path: repeated separators, "." elements and
// ".." after a name removed ("a//b/../c" -> "a/c", "" -> ".").
std::string cleanPath(std::string_view path);
// `a` and `b` joined with one separator, then cleaned.
std::string joinPath(std::string_view a, std::string_view b);
// Absolute, cleaned path (relative ones against the working folder).
Result<std::string> absPath(std::string_view path);
// The user's home folder from $HOME, else the password database; "" if none.
std::string homeDir();

}  // namespace brivanto::fs
