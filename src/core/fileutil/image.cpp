// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fileutil/image.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "support/ascii.h"
#include "support/fs.h"

namespace brivanto::fileutil {
namespace {

// Lower-cases rune by rune, so "Ä.jpg" and "ä.CR2" share a base name;
// bytes that are not UTF-8 are kept as they are.
std::string unicodeLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto byte = static_cast<unsigned char>(s[i]);
    // ASCII bytes take a fast path in which only 'A' to 'Z' change.
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
      ++i;
      continue;
    }
    gunichar c = g_utf8_get_char_validated(s.data() + i, static_cast<gssize>(s.size() - i));
    // -1 marks an invalid sequence and -2 an incomplete one; the lead byte is copied as it is and
    // scanning resumes at the very next byte.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += s[i++];
      continue;
    }
    const char* next = g_utf8_next_char(s.data() + i);
    i = static_cast<std::size_t>(next - s.data());
    // Six bytes hold any character g_unichar_to_utf8 writes; the lower-case form may differ in
    // byte length from the original, so exactly n bytes are appended.
    char buf[6];
    int n = g_unichar_to_utf8(g_unichar_tolower(c), buf);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

struct dirItem {
  std::string name;
  bool isDir;
};

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// All entries but "." and "..", sorted byte-wise by name.
Result<std::vector<dirItem>> readDir(const std::string& folder) {
  // The DIR handle is closed on every return path, including the error returns inside the loop.
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return fail(Error::pathError("open", folder, errno));
  std::vector<dirItem> items;
  for (;;) {
    // readdir returns null both at the end and on error, so errno is cleared first to tell the two
    // apart.
    errno = 0;
    dirent* e = readdir(dir.get());
    if (!e) {
      if (errno != 0) return fail(Error::pathError("readdirent", folder, errno));
      break;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    // Entries that the file system marks as links (or as anything other than a directory) count as
    // files; a link to a folder is not followed.
    if (e->d_type == DT_UNKNOWN) {
      // Some file systems do not say; ask without following a link.
      struct stat st;
      isDir = fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    items.push_back({std::string(name), isDir});
  }
  std::sort(items.begin(), items.end(), [](const dirItem& a, const dirItem& b) { return a.name < b.name; });
  return items;
}

}  // namespace

std::string_view extension(std::string_view nameOrPath) {
  return fs::splitPath(nameOrPath).extension;
}

bool IsRAW(std::string_view nameOrPath) {
  // The table entries carry the dot, so the extension is lower-cased as it is: "IMG.NEF" matches
  // ".nef".
  return contains(rawExtensions, ascii::toLower(extension(nameOrPath)));
}

bool isJPEGFile(std::string_view name) {
  std::string ext = ascii::toLower(extension(name));
  return ext == ".jpg" || ext == ".jpeg";
}

bool isCompressedImage(std::string_view name) {
  std::string_view ext = extension(name);
  if (ext.empty()) return false;
  // imageExtensions holds no dots, so the leading dot is dropped before the lookup.
  return contains(imageExtensions, ascii::toLower(ext.substr(1)));
}

std::optional<std::string> companionJPEGName(std::string_view rawName,
                                             const std::function<bool(const std::string&)>& exists) {
  if (!IsRAW(rawName)) return std::nullopt;
  // The stem is the name without its extension: "IMG_1.CR2" gives "IMG_1".
  std::string stem(rawName.substr(0, rawName.size() - extension(rawName).size()));
  std::optional<std::string> jpeg;
  for (std::string_view ext : companionExtensions) {
    if (exists(stem + std::string(ext))) {
      jpeg = stem + std::string(ext);
      break;
    }
  }
  if (!jpeg) return std::nullopt;
  // Only the all-lower and all-upper spellings are checked. With "IMG_1.CR2" and "IMG_1.DNG" both
  // present, "IMG_1.DNG" sorts after "IMG_1.CR2", so the CR2 file gets nullopt and the DNG keeps
  // the JPEG.
  for (std::string_view ext : rawExtensions) {
    for (const std::string& spelling : {std::string(ext), ascii::toUpper(ext)}) {
      std::string other = stem + spelling;
      if (other > rawName && exists(other)) return std::nullopt;
    }
  }
  return jpeg;
}

std::optional<std::string> findCompanionJPEG(const std::string& path) {
  if (!IsRAW(path)) return std::nullopt;
  fs::PathParts parts = fs::splitPath(path);
  std::string folder(parts.folder);
  auto exists = [&](const std::string& name) {
    struct stat st;
    // Anything stat finds, following links, counts as long as it is not a directory.
    return ::stat((folder + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  };
  auto name = companionJPEGName(parts.name, exists);
  if (!name) return std::nullopt;
  return fs::joinPath(parts.folder, *name);
}

Result<std::vector<imageEntry>> collectImageEntries(const std::string& folder) {
  auto items = readDir(folder);
  if (!items) return fail(items.error());

  // Only listable image names go into the set, so companion lookups see only image files of this
  // folder.
  std::unordered_set<std::string> files;
  for (const dirItem& item : *items) {
    if (!item.isDir && isCompressedImage(item.name)) files.insert(item.name);
  }
  auto exists = [&](const std::string& name) { return files.contains(name); };

  // What each RAW file takes, and which base names a RAW file or JPEG holds.
  std::unordered_map<std::string, std::string> companionOf;
  std::unordered_set<std::string> companions;
  std::unordered_set<std::string> rawOrJPEGKeys;
  // The last other image of each base name that has no RAW file or JPEG.
  std::unordered_map<std::string, std::string> lastOther;
  // The key is the base name lower-cased by unicodeLower, so "Ä.png" and "ä.JPG" share the key
  // "ä".
  auto keyOf = [](std::string_view name) {
    return unicodeLower(name.substr(0, name.size() - extension(name).size()));
  };
  for (const dirItem& item : *items) {
    if (item.isDir || !isCompressedImage(item.name)) continue;
    if (IsRAW(item.name)) {
      rawOrJPEGKeys.insert(keyOf(item.name));
      // Companion matching compares stems exactly, so "img.jpg" beside "IMG.CR2" is not folded in;
      // it stays a frame of its own even though both share a key.
      if (auto jpeg = companionJPEGName(item.name, exists)) {
        companions.insert(*jpeg);
        companionOf.emplace(item.name, std::move(*jpeg));
      }
    } else if (isJPEGFile(item.name)) {
      rawOrJPEGKeys.insert(keyOf(item.name));
    } else {
      // Items arrive in byte-wise order, so each overwrite leaves the last name of the key: with
      // "a.png" and "a.tif", "a.tif" is kept.
      lastOther[keyOf(item.name)] = item.name;
    }
  }

  std::vector<imageEntry> entries;
  for (const dirItem& item : *items) {
    if (item.isDir || !isCompressedImage(item.name)) continue;
    bool listed;
    if (IsRAW(item.name)) {
      listed = true;
    } else if (isJPEGFile(item.name)) {
      // A JPEG is dropped only when some RAW file claimed it in the first pass.
      listed = !companions.contains(item.name);
    } else {
      std::string key = keyOf(item.name);
      // The first pass stored every non-RAW, non-JPEG image under its key, so this lookup never
      // inserts a new entry.
      listed = !rawOrJPEGKeys.contains(key) && lastOther[key] == item.name;
    }
    // Entries come out in the sorted order of items; hasCompanion is true only for RAW files
    // recorded in companionOf.
    if (listed)
      entries.push_back({fs::joinPath(folder, item.name), item.name, companionOf.contains(item.name)});
  }
  return entries;
}

}  // namespace brivanto::fileutil
