// SPDX-License-Identifier: GPL-3.0-or-later
// Which files are photographs, and how the files of one folder fold into
// frames (a RAW file and the JPEG the camera wrote beside it are one frame).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace brivanto::fileutil {

// Every RAW format LibRaw reads, lower-case, with the dot. The one table:
// the image kinds below and the page's list are made from it.
inline constexpr std::array<std::string_view, 29> rawExtensions = {
    ".nef", ".cr2", ".cr3", ".dng", ".arw", ".raf", ".rw2", ".rw3", ".orf",  //
    ".crw", ".pef", ".ptx", ".srw", ".nrw", ".rwl", ".raw", ".3fr", ".fff", ".iiq",
    ".erf", ".mef", ".mos", ".mrw", ".kdc", ".dcr", ".sr2", ".srf", ".x3f", ".gpr"};

inline constexpr std::array<std::string_view, 7> nonRawImageExtensions = {"jpg",  "jpeg", "png", "heic",
                                                                          "heif", "tif",  "tiff"};

// Every file kind listed as a frame; lower-case, without the dot.
inline constexpr auto imageExtensions = [] {
  std::array<std::string_view, nonRawImageExtensions.size() + rawExtensions.size()> all{};
  std::size_t i = 0;
  for (auto e : nonRawImageExtensions) all[i++] = e;
  for (auto e : rawExtensions) all[i++] = e.substr(1);
  return all;
}();

// The spellings a RAW file's companion JPEG may have, in the order tried.
inline constexpr std::array<std::string_view, 4> companionExtensions = {".jpg", ".jpeg", ".JPG", ".JPEG"};

// The extension of the last path element, from its last "." on ("" when it
// has none).
std::string_view extension(std::string_view nameOrPath);

// True for a camera RAW file, judged by the extension alone.
bool IsRAW(std::string_view nameOrPath);
bool isJPEGFile(std::string_view name);
// True for every file kind that is listed as a frame.
bool isCompressedImage(std::string_view name);

// The name of the JPEG that folds into the RAW file `rawName` as its
// companion, given which names exist beside it: the first of stem + ".jpg",
// ".jpeg", ".JPG", ".JPEG" that exists, unless another RAW file of the same
// stem (its extension in lower or upper case) sorts after `rawName`: of
// several RAW files of one stem only the last keeps the companion. nullopt
// for a name that is not a RAW file.
std::optional<std::string> companionJPEGName(std::string_view rawName,
                                             const std::function<bool(const std::string&)>& exists);

// For a RAW path, its companion JPEG in the same folder as the listing
// folds it (`companionJPEGName`, with the files that exist there and are
// not folders); nullopt otherwise (also for any path that is not a RAW
// file).
std::optional<std::string> findCompanionJPEG(const std::string& path);

// One frame found in a folder.
struct imageEntry {
  std::string path;           // folder joined with the main file's name
  std::string name;           // the main file's name as listed
  bool hasCompanion = false;  // a RAW main file whose companion JPEG folds into it
  friend bool operator==(const imageEntry&, const imageEntry&) = default;
};

// Reads `folder` (not its subfolders) once and returns its frames in
// byte-wise order of their main file's name: every RAW file and every JPEG
// is a frame, except a JPEG that is a RAW file's companion
// (`companionJPEGName`). A PNG, HEIC/HEIF or TIFF file is listed only when
// no RAW file or JPEG shares its base name (compared case-insensitively),
// and of several such files of one base name only the last. Nothing but the
// directory entries is read.
Result<std::vector<imageEntry>> collectImageEntries(const std::string& folder);

}  // namespace brivanto::fileutil
