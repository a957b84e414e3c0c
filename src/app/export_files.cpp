// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/fs.h"

namespace brivanto::app {
namespace {

std::string dirName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fs::cleanPath(std::string_view(path).substr(0, slash));
}

// Errors name the real files, never the hidden temporary one.
// read/write from the given offsets, for file systems the kernel cannot copy between.
Result<void> copyByReading(int in, int out, off_t& offset, const std::string& source,
                           const std::string& target) {
  std::string buf(1 << 20, '\0');
  for (;;) {
    ssize_t n = ::pread(in, buf.data(), buf.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::pathError("read", source, errno));
    }
    if (n == 0) return {};
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(out, buf.data() + done, static_cast<std::size_t>(n - done), offset + done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(Error::pathError("write", target, errno));
      }
      done += w;
    }
    offset += n;
  }
}

// The kernel's copy (which also clones where the file system can), falling
// back to a read/write loop where it is not supported.
Result<void> copyContents(int in, int out, const std::string& source, const std::string& target) {
  off_t inOffset = 0;
  for (;;) {
    off_t outOffset = inOffset;
    ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, 1 << 30, 0);
    if (n > 0) continue;
    // 0 is the end of a regular file, but also what pseudo-files whose size
    // reads 0 answer: a read settles it.
    if (n == 0) return copyByReading(in, out, inOffset, source, target);
    int e = errno;
    if (e == EINTR) continue;
    if (e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF) {
      return copyByReading(in, out, inOffset, source, target);
    }
    bool writeSide = e == ENOSPC || e == EDQUOT || e == EFBIG || e == EROFS;
    return fail(writeSide ? Error::pathError("write", target, e) : Error::pathError("read", source, e));
  }
}

}  // namespace

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<bool> exportDestinationIsSourceDirectory(const std::vector<std::string>& paths,
                                                const std::string& destination) {
  if (auto made = fs::mkdirAll(destination, 0755); !made) return fail(made.error());
  struct stat dest {};
  if (::stat(destination.c_str(), &dest) != 0) return fail(Error::pathError("stat", destination, errno));
  if (!S_ISDIR(dest.st_mode)) return fail(destination + " is not a directory");
  for (const auto& path : paths) {
    std::string folder = dirName(path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return fail(Error::pathError("stat", folder, errno));
    if (st.st_dev == dest.st_dev && st.st_ino == dest.st_ino) return true;
  }
  return false;
}

std::vector<std::string> findXMPSidecars(const std::string& path) {
  std::string folder = dirName(path);
  std::string name = baseName(path);
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::vector<std::string> candidates = {fs::joinPath(folder, name + ".xmp")};
  if (stem != name) candidates.push_back(fs::joinPath(folder, stem + ".xmp"));
  std::vector<std::string> found;
  for (auto& c : candidates) {
    struct stat st {};
    if (::stat(c.c_str(), &st) == 0) found.push_back(std::move(c));
  }
  return found;
}

Result<void> copyFile(const std::string& source, const std::string& destination) {
  // A FIFO or a device is refused at once instead of blocking the export.
  auto in = fs::openRegularFile(source);
  if (!in) return fail(in.error());

  // An existing destination keeps its permission bits, a new file gets 0666
  // less the umask; a copy can be made again, so it is not flushed.
  return fs::replaceFile(destination, fs::ReplaceRules{.newFileMode = 0666}, [&](int out) {
    return copyContents(in->get(), out, source, destination);
  });
}

}  // namespace brivanto::app
