// SPDX-License-Identifier: GPL-3.0-or-later
// The sample photographs: the small set kept with the sources (always there)
// and the larger sample folder beside the clone when there is one.
#pragma once

#include <filesystem>
#include <vector>

namespace brivanto::testsupport {

// tests/samples: the same layout as the larger folder (exif-samples/...).
inline std::filesystem::path samplesDir() { return BRIVANTO_SAMPLES_DIR; }

// The larger folder, or an empty path when it is not there.
inline std::filesystem::path corpusDir() {
  const std::filesystem::path corpus = BRIVANTO_CORPUS_DIR;
  return !corpus.empty() && std::filesystem::is_directory(corpus) ? corpus : std::filesystem::path();
}

// Every folder of samples to read: the kept set first, then the larger one.
inline std::vector<std::filesystem::path> sampleRoots() {
  std::vector<std::filesystem::path> roots{samplesDir()};
  if (auto corpus = corpusDir(); !corpus.empty()) roots.push_back(corpus);
  return roots;
}

}  // namespace brivanto::testsupport
