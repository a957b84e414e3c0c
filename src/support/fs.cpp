// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace brivanto::fs {
namespace {

// write may take only part of the data, so it loops; EINTR is retried, and `name` appears only in
// the error text.
Result<void> writeAll(int fd, std::string_view data, const std::string& name) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::pathError("write", name, errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

// -1 until main remembers it.
std::atomic<int> rememberedUmask{-1};

mode_t currentUmask() {
  // The value kept by rememberUmask wins; otherwise the process's status file is read.
  if (int m = rememberedUmask.load(); m >= 0) return static_cast<mode_t>(m);
  // Linux reports it without changing it; 022 is the usual one elsewhere.
  auto status = readFile("/proc/self/status");
  if (status) {
    if (auto at = status->find("\nUmask:"); at != std::string::npos) {
      // at + 7 skips "\nUmask:" (7 characters), and strtoul in base 8 skips the whitespace before
      // the digits, so "\t0022" gives 022.
      return static_cast<mode_t>(std::strtoul(status->c_str() + at + 7, nullptr, 8)) & 0777;
    }
  }
  return 022;
}

// The file a write to `path` replaces: a symbolic link is followed (also one
// that points to nothing yet), so the link stays and its target changes.
Result<std::string> replaceTarget(const std::string& path) {
  std::string target = path;
  // After 40 links in a row the write fails with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // lstat failing, as for the missing target of a dangling link, ends the walk there, so the
    // write creates that missing file.
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    // A link's st_size is the length of its text; a size of 0 falls back to 255, and one spare
    // byte is added.
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
    if (n < 0) return fail(Error::pathError("readlink", path, errno));
    std::string link(buf.data(), static_cast<std::size_t>(n));
    // A relative link is resolved against the link's own folder: /a/b pointing at "../c" gives
    // "/a/" + "../c", cleaned to "/c".
    target = link.starts_with('/') ? cleanPath(link) : joinPath(splitPath(target).folder, link);
  }
  return fail(Error::pathError("open", path, ELOOP));
}

// Flushes the folder's entry list, so the rename itself survives a power cut.
Result<void> syncFolder(std::string_view folder, const std::string& name) {
  // An empty folder means the path had no slash, so the current folder is flushed.
  std::string dir = folder.empty() ? std::string(".") : std::string(folder);
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() < 0) return fail(Error::pathError("sync", name, errno));
  // EINVAL: a file system that cannot flush folders (nothing to be done).
  if (::fsync(d.get()) != 0 && errno != EINVAL) return fail(Error::pathError("sync", name, errno));
  return {};
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    // The current descriptor is closed before the other one is taken; a self-move changes nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Fd> openRegularFile(const std::string& path) {
  // Without O_NONBLOCK opening a FIFO waits for a writer.
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (f.get() < 0) return fail(Error::pathError("open", path, errno));
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return fail(Error::pathError("stat", path, errno));
  // A folder gets the EISDIR code so errnoCode() can see it; any other non-regular file fails with
  // text only and errno 0.
  if (S_ISDIR(st.st_mode)) return fail(Error::pathError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(Error("read " + path + ": not a regular file"));
  ::fcntl(f.get(), F_SETFL, ::fcntl(f.get(), F_GETFL) & ~O_NONBLOCK);
  return f;
}

Result<std::string> readFile(const std::string& path) {
  auto f = openRegularFile(path);
  if (!f) return fail(f.error());
  std::string out;
  struct stat st {};
  // The size only reserves room; the loop reads to the end of the file whatever the size says,
  // which covers files that report a size of 0.
  if (::fstat(f->get(), &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f->get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::pathError("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void rememberUmask() {
  // umask can only be read by setting it, so 022 is set and the old mask restored at once; the
  // mask is process-wide, so this belongs in main before other threads create files.
  mode_t m = ::umask(022);
  ::umask(m);
  rememberedUmask.store(static_cast<int>(m));
}

std::string temporarySibling(std::string_view path, std::string_view prefix, std::string_view suffix) {
  constexpr std::size_t kNameMax = 255;
  PathParts parts = splitPath(path);
  std::string_view name = parts.name;
  // The name gets 255 bytes minus the prefix and suffix, or 0 when they alone fill them: "." plus
  // ".tmp-XXXXXX" leaves 243.
  const std::size_t room = kNameMax - std::min(kNameMax, prefix.size() + suffix.size());
  if (name.size() > room) {
    std::size_t cut = room;
    // Never leave half a UTF-8 sequence behind.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  std::string out(parts.folder);
  out += prefix;
  out += name;
  out += suffix;
  return out;
}

Result<void> replaceFile(const std::string& path, const ReplaceRules& rules,
                         const std::function<Result<void>(int fd)>& write) {
  std::string target = path;
  // In place, links are followed, so the rename replaces the link's target and the link itself
  // stays.
  if (rules.inPlace) {
    auto resolved = replaceTarget(path);
    if (!resolved) return fail(resolved.error());
    target = std::move(*resolved);
  }

  // A new file gets the requested mode less the umask, as open would give it; an existing file's
  // permission bits are kept instead.
  mode_t mode = rules.newFileMode & ~currentUmask();
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    // A rename would replace a file we may not write; refuse, as writing in
    // place would.
    if (rules.inPlace && ::access(target.c_str(), W_OK) != 0) return fail(Error::pathError("open", path, errno));
  } else if (errno != ENOENT) {
    return fail(Error::pathError("stat", path, errno));
  }

  // The temporary file sits in the target's folder so the rename stays on one file system, which
  // rename requires.
  std::string tmpl = temporarySibling(target, ".", ".tmp-XXXXXX");
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  // mkostemp fills in the XXXXXX and creates the file exclusively; the fchmod below sets its final
  // mode.
  Fd f(::mkostemp(name.data(), O_CLOEXEC));
  if (f.get() < 0) return fail(Error::pathError("open", path, errno));
  std::string tmp(name.data());

  // Every failure after this point closes and deletes the temporary file, leaving the target
  // untouched.
  auto abandon = [&](Error e) -> Result<void> {
    ::close(f.release());
    ::unlink(tmp.c_str());
    return fail(std::move(e));
  };
  if (auto r = write(f.get()); !r) return abandon(r.error());
  if (::fchmod(f.get(), mode) != 0) return abandon(Error::pathError("chmod", path, errno));
  // The data reaches the disk before the name points at it, so a crash leaves the old file or the
  // whole new one.
  if (rules.durable && ::fsync(f.get()) != 0) return abandon(Error::pathError("sync", path, errno));
  // f is released first so the Fd destructor does not close the descriptor again; a close error
  // still fails the write.
  if (::close(f.release()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(Error::pathError("close", path, e));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(Error::pathError("rename", path, e));
  }
  // The rename has already taken effect when the folder sync runs, so a sync failure reports an
  // error for a file that was replaced.
  if (rules.durable) return syncFolder(splitPath(target).folder, path);
  return {};
}

Result<void> replaceFile(const std::string& path, const ReplaceRules& rules, std::string_view data) {
  return replaceFile(path, rules, [&](int fd) { return writeAll(fd, data, path); });
}

Result<void> writeFileAtomic(const std::string& path, std::string_view data, mode_t newFileMode) {
  // Durable and in place: a link is followed, and the file and its folder are both flushed.
  return replaceFile(path, ReplaceRules{.newFileMode = newFileMode, .durable = true, .inPlace = true}, data);
}

Result<void> mkdirAll(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // An existing folder is success; any other existing file fails with ENOTDIR.
    if (S_ISDIR(st.st_mode)) return {};
    return fail(Error::pathError("mkdir", path, ENOTDIR));
  }
  std::string parent = cleanPath(path);
  auto slash = parent.rfind('/');
  // Parents are made first: "a/b/c" makes "a/b", which makes "a". slash > 0 stops at the root,
  // since "/x" needs no parent.
  if (slash != std::string::npos && slash > 0) {
    if (auto r = mkdirAll(parent.substr(0, slash), mode); !r) return r;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int e = errno;
    // EEXIST with a folder now present means another creator made it meanwhile, which counts as
    // success.
    if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(Error::pathError("mkdir", path, e));
  }
  return {};
}

PathParts splitPath(std::string_view path) {
  PathParts parts;
  std::size_t slash = path.rfind('/');
  // The folder keeps its trailing slash: "/a/b.txt" gives folder "/a/", name "b.txt", stem "b" and
  // extension ".txt"; ".bashrc" gives an empty stem.
  parts.folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  parts.name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = parts.name.rfind('.');
  parts.stem = dot == std::string_view::npos ? parts.name : parts.name.substr(0, dot);
  parts.extension = dot == std::string_view::npos ? std::string_view() : parts.name.substr(dot);
  return parts;
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // ".." removes the part before it; at the root it is dropped, and in a relative path with
      // nothing left to remove it stays, so "../a" keeps its "..".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // A relative path that cancels out, such as "a/..", gives "."; a rooted one gives "/".
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  // Two empty parts give "", not ".".
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return cleanPath(joined);
}

Result<std::string> absPath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return cleanPath(path);
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return fail(Error::fromErrno(errno));
    // ERANGE means the buffer was too short for the folder's path, so it doubles and getcwd is
    // tried again.
    buf.resize(buf.size() * 2);
  }
  return joinPath(buf.data(), path);
}

std::string homeDir() {
  // A non-empty HOME wins; otherwise the user's passwd entry is used, and "" is returned when
  // neither gives a folder.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir) {
    return result->pw_dir;
  }
  return "";
}

}  // namespace brivanto::fs
