/*
 * Writes a byte string to a file in full, and creates the folder a file path needs. writeWholeFile
 * keeps writing until all bytes are out and closes the descriptor on every failure path.
 * makeParentFolder hands everything before the last '/' to fs::mkdirAll.
 */
#include "core/thumbs/write_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/fs.h"

namespace brivanto::thumbs {

Result<void> writeWholeFile(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(Error::pathError("open", path, errno));
  while (!data.empty()) {
    // write may store fewer bytes than asked, so the loop drops what was written and goes on; 10
    // bytes written as 6 then 4 take two calls.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which may overwrite it.
      int code = errno;
      ::close(fd);
      return fail(Error::pathError("write", path, code));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return fail(Error::pathError("close", path, errno));
  return {};
}

Result<void> makeParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "a/b/c.jpg" gives "a/b", "/c.jpg" gives "/", and "c.jpg" with no slash gives ".".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (auto r = fs::mkdirAll(dir, 0755); !r) return fail(Error::wrap("mkdir", r.error()));
  return {};
}

}  // namespace brivanto::thumbs
