// SPDX-License-Identifier: GPL-3.0-or-later
// Listing: each frame with its rating and label, read by up to 20 workers,
// a progress event per frame, the first thumbnails made before returning.
#include <atomic>

#include "app/app.h"
#include "app/workers.h"
#include "core/fileutil/image.h"
#include "core/xmp/xmp.h"
#include "support/utf8.h"

namespace brivanto::app {
namespace {

// Enough thumbnails for the first screen of the filmstrip.
constexpr std::int64_t kPreGenerateThreshold = 16;

}  // namespace

Result<std::vector<ImageFile>> App::ListFiles(const std::string& folder) {
  auto entries = fileutil::collectImageEntries(folder);
  if (!entries) return fail(entries.error());
  return listEntries(*entries);
}

Result<std::vector<ImageFile>> App::ListFilesForSelection(const std::vector<ImageFile>& files) {
  std::vector<fileutil::imageEntry> entries;
  entries.reserve(files.size());
  for (const auto& f : files) entries.push_back({f.Path, f.Name, f.HasCompanion});
  return listEntries(entries);
}

std::vector<ImageFile> App::listEntries(const std::vector<fileutil::imageEntry>& entries) {
  const auto total = static_cast<std::int64_t>(entries.size());
  std::vector<ImageFile> result(entries.size());
  std::atomic<std::int64_t> finished{0};
  emitProgress("list:progress", Progress{0, total, ""});
  forEachPosition(entries.size(), kMaxListWorkers, [&](std::size_t i) {
    const auto& e = entries[i];
    // A sidecar that cannot be read shows the frame unmarked (xmp logs why).
    auto marks = xmp::GetImageMetadata(e.path);
    result[i] = ImageFile{e.path, utf8::readable(e.name), marks ? marks->rating : 0,
                          marks ? marks->label : "", e.hasCompanion};
    // Read before this entry counts, so the first 16 to finish always pass.
    if (finished.load() < kPreGenerateThreshold) preGenerateThumb_(e.path);
    std::int64_t n = finished.fetch_add(1) + 1;
    emitProgress("list:progress", Progress{n, total, e.name});
  });
  return result;
}

}  // namespace brivanto::app
