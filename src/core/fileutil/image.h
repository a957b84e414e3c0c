// Which files are photographs, and how the files of one folder fold into
// frames (a RAW file and the JPEG the camera wrote beside it are one frame).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace brivanto::fileutil {

// Lower-case, with the dot.
inline constexpr std::array<std::string_view, 9> rawExtensions = {".nef", ".cr2", ".cr3", ".dng", ".arw",
                                                                  ".raf", ".rw2", ".rw3", ".orf"};
// Every file kind listed as a frame; lower-case, without the dot.
inline constexpr std::array<std::string_view, 16> imageExtensions = {
    "jpg", "jpeg", "png", "heic", "heif", "tif", "tiff", "nef",
    "cr2", "cr3",  "dng", "arw",  "raf",  "rw2", "rw3",  "orf"};

// The extension of the last path element, from its last "." on ("" when it
// has none).
std::string_view extension(std::string_view nameOrPath);

// True for a camera RAW file, judged by the extension alone.
bool IsRAW(std::string_view nameOrPath);
bool isJPEGFile(std::string_view name);
// True for every file kind that is listed as a frame.
bool isCompressedImage(std::string_view name);

// One frame found in a folder.
struct imageEntry {
  std::string path;           // folder joined with the main file's name
  std::string name;           // the main file's name as listed
  bool hasCompanion = false;  // a RAW main file with a JPEG of the same base name
  friend bool operator==(const imageEntry&, const imageEntry&) = default;
};

// Reads `folder` (not its subfolders) once and returns its frames: files of
// one base name (compared case-insensitively) make one frame whose main file
// is the RAW file, else the JPEG, else the other image. Frames come in the
// order their first file appears in byte-wise name order. Nothing but the
// directory entries is read.
Result<std::vector<imageEntry>> collectImageEntries(const std::string& folder);

}  // namespace brivanto::fileutil
