// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/cache_paths.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/fs.h"

namespace brivanto::thumbs {
namespace {

// Only the whole seconds of the modification time (tv_sec) are returned, and the nanosecond part
// is dropped. A failing stat comes back as a path error carrying its errno.
Result<long long> modifiedSeconds(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(Error::pathError("stat", path, errno));
  return static_cast<long long>(st.st_mtim.tv_sec);
}

// An unset variable and a variable set to an empty text both give an empty string, so callers
// treat the two alike.
std::string envDir(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

}  // namespace

std::string cacheBaseDir() {
  // A relative XDG_CACHE_HOME is invalid by its own rules and would put the
  // cache wherever the program happens to run.
  if (std::string xdg = envDir("XDG_CACHE_HOME"); xdg.starts_with('/')) return xdg;
  // An empty home folder falls through to TMPDIR and then to /tmp.
  if (std::string home = fs::homeDir(); !home.empty()) return fs::joinPath(home, ".cache");
  if (std::string tmp = envDir("TMPDIR"); !tmp.empty()) return tmp;
  return "/tmp";
}

// EVP_Digest sets len to the digest size (16 for MD5), so the result has 32 characters. Each byte
// gives its high nibble first, so 0x3a becomes "3a".
std::string md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

Result<std::string> thumbCachePath(const std::string& path) {
  auto mtime = modifiedSeconds(path);
  if (!mtime) return fail(mtime.error());
  // The "thumb-v2_" prefix keeps thumbnail keys apart from preview keys. For /p/a.png modified at
  // second 42, the key text is "thumb-v2_/p/a.png_42". The first two hex digits of the digest
  // choose one of 256 subfolders.
  std::string digest = md5Hex("thumb-v2_" + path + "_" + std::to_string(*mtime));
  return fs::joinPath(cacheBaseDir(), "brivanto/thumbs/" + digest.substr(0, 2) + "/" + digest + ".jpg");
}

namespace {

Result<std::string> previewCachePath(const std::string& path, std::string_view kind) {
  auto mtime = modifiedSeconds(path);
  if (!mtime) return fail(mtime.error());
  // The kind comes last, so the "large" and "full" renders of the same file and time hash to
  // different names.
  std::string digest = md5Hex(path + "_" + std::to_string(*mtime) + "_" + std::string(kind));
  return fs::joinPath(cacheBaseDir(), "brivanto/previews/" + digest + ".jpg");
}

}  // namespace

Result<std::string> getRenderCachePath(const std::string& path) {
  return previewCachePath(path, "large");
}

Result<std::string> getFullRenderCachePath(const std::string& path) {
  return previewCachePath(path, "full");
}

Result<void> makeParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "a.jpg" gives ".", "/a.jpg" gives "/", and "/c/t/ab/x.jpg" gives "/c/t/ab".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (auto r = fs::mkdirAll(dir, 0755); !r) return fail(Error::wrap("mkdir", r.error()));
  return {};
}

}  // namespace brivanto::thumbs
