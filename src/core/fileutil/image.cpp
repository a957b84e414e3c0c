#include "core/fileutil/image.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_map>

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
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
      ++i;
      continue;
    }
    gunichar c = g_utf8_get_char_validated(s.data() + i, static_cast<gssize>(s.size() - i));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += s[i++];
      continue;
    }
    const char* next = g_utf8_next_char(s.data() + i);
    i = static_cast<std::size_t>(next - s.data());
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

struct fileGroup {
  imageEntry rawEntry;
  imageEntry jpgEntry;
  imageEntry otherEntry;
  bool hasRAW = false;
  bool hasJPEG = false;
  bool hasOther = false;
};

struct dirItem {
  std::string name;
  bool isDir;
};

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// All entries but "." and "..", sorted byte-wise by name.
Result<std::vector<dirItem>> readDir(const std::string& folder) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return fail(Error::pathError("open", folder, errno));
  std::vector<dirItem> items;
  for (;;) {
    errno = 0;
    dirent* e = readdir(dir.get());
    if (!e) {
      if (errno != 0) return fail(Error::pathError("readdirent", folder, errno));
      break;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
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
  return contains(rawExtensions, ascii::toLower(extension(nameOrPath)));
}

bool isJPEGFile(std::string_view name) {
  std::string ext = ascii::toLower(extension(name));
  return ext == ".jpg" || ext == ".jpeg";
}

bool isCompressedImage(std::string_view name) {
  std::string_view ext = extension(name);
  if (ext.empty()) return false;
  return contains(imageExtensions, ascii::toLower(ext.substr(1)));
}

Result<std::vector<imageEntry>> collectImageEntries(const std::string& folder) {
  auto items = readDir(folder);
  if (!items) return fail(items.error());

  std::unordered_map<std::string, fileGroup> groups;
  std::vector<std::string> order;
  for (const dirItem& item : *items) {
    if (item.isDir || !isCompressedImage(item.name)) continue;
    std::string_view name = item.name;
    std::string key = unicodeLower(name.substr(0, name.size() - extension(name).size()));
    auto [it, inserted] = groups.try_emplace(key);
    if (inserted) order.push_back(key);
    fileGroup& g = it->second;
    imageEntry entry{fs::joinPath(folder, item.name), item.name, false};
    // A later file of the same kind replaces an earlier one.
    if (IsRAW(name)) {
      g.rawEntry = std::move(entry);
      g.hasRAW = true;
    } else if (isJPEGFile(name)) {
      g.jpgEntry = std::move(entry);
      g.hasJPEG = true;
    } else {
      g.otherEntry = std::move(entry);
      g.hasOther = true;
    }
  }

  std::vector<imageEntry> entries;
  entries.reserve(order.size());
  for (const std::string& key : order) {
    fileGroup& g = groups[key];
    if (g.hasRAW) {
      g.rawEntry.hasCompanion = g.hasJPEG;
      entries.push_back(std::move(g.rawEntry));
    } else if (g.hasJPEG) {
      entries.push_back(std::move(g.jpgEntry));
    } else {
      entries.push_back(std::move(g.otherEntry));
    }
  }
  return entries;
}

}  // namespace brivanto::fileutil
