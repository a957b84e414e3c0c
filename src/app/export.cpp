// SPDX-License-Identifier: GPL-3.0-or-later
// Export: each frame's main file, its companion JPEG and, on request, its
// sidecars, copied flat into the destination, one progress event per frame.
#include "app/app.h"
#include "app/export_files.h"
#include "core/fileutil/image.h"
#include "support/fs.h"

namespace brivanto::app {

Result<void> App::ExportFiles(const std::vector<std::string>& paths, const std::string& destination,
                              bool copyXMP) {
  // The destination is created first, then compared by device and file number with each frame's
  // folder; an error stops the export before any copy, and a match is refused.
  auto intoSource = exportDestinationIsSourceDirectory(paths, destination);
  if (!intoSource) return fail(Error::wrap("failed to validate export destination", intoSource.error()));
  if (*intoSource) return fail(kExportIntoSourceRefusal);

  const auto total = static_cast<std::int64_t>(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    // Files land flat under their base names, so same-named frames from different folders end with
    // the later copy in place.
    std::string name = baseName(path);
    // The first failed copy stops the export; files already copied stay.
    if (auto ok = copyFile(path, fs::joinPath(destination, name)); !ok) {
      return fail(Error::wrap("failed to copy " + name, ok.error()));
    }
    if (auto companion = fileutil::findCompanionJPEG(path)) {
      std::string companionName = baseName(*companion);
      if (auto ok = copyFile(*companion, fs::joinPath(destination, companionName)); !ok) {
        return fail(Error::wrap("failed to copy companion " + companionName, ok.error()));
      }
    }
    if (copyXMP) {
      for (const auto& sidecar : findXMPSidecars(path)) {
        std::string sidecarName = baseName(sidecar);
        if (auto ok = copyFile(sidecar, fs::joinPath(destination, sidecarName)); !ok) {
          return fail(Error::wrap("failed to copy sidecar " + sidecarName, ok.error()));
        }
      }
    }
    // Counts frames, not files: after the third of ten frames, current is 3 and total is 10, sent
    // once its companion and sidecars are copied too.
    emitProgress("export:progress", Progress{static_cast<std::int64_t>(i) + 1, total, name});
  }
  return {};
}

}  // namespace brivanto::app
