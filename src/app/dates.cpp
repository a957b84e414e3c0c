// SPDX-License-Identifier: GPL-3.0-or-later
// Date groups: a folder's frames by the local day of their main file's
// modification time, newest day first, undated frames last.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "app/app.h"
#include "app/workers.h"
#include "core/fileutil/image.h"
#include "support/utf8.h"

namespace brivanto::app {
namespace {

// "2024-05-01" in the local zone; "" when the file status cannot be read.
std::string localDay(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::tm local{};
  if (localtime_r(&st.st_mtim.tv_sec, &local) == nullptr) return "";
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return std::string(buf, n);
}

}  // namespace

Result<std::vector<DateGroup>> App::ScanDateGroups(const std::string& folder) {
  auto entries = fileutil::collectImageEntries(folder);
  if (!entries) return fail(entries.error());
  std::vector<std::string> days(entries->size());
  forEachPosition(entries->size(), kMaxListWorkers,
                  [&](std::size_t i) { days[i] = localDay((*entries)[i].path); });

  std::vector<DateGroup> groups;
  std::unordered_map<std::string, std::size_t> groupOfDay;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    auto [it, added] = groupOfDay.try_emplace(days[i], groups.size());
    if (added) groups.push_back(DateGroup{days[i], 0, {}});
    DateGroup& g = groups[it->second];
    const auto& e = (*entries)[i];
    ++g.Count;
    g.Files.push_back(ImageFile{e.path, utf8::readable(e.name), 0, "", e.hasCompanion});
  }
  std::sort(groups.begin(), groups.end(), [](const DateGroup& a, const DateGroup& b) {
    if (a.Date.empty() != b.Date.empty()) return b.Date.empty();
    return a.Date > b.Date;
  });
  return groups;
}

}  // namespace brivanto::app
