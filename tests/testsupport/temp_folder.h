// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary folder that removes itself, and whole-file helpers.
#pragma once

#include <string>
#include <string_view>

namespace brivanto::testsupport {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with `name`.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Writes (creating parent folders); throws on failure.
void writeFile(const std::string& path, std::string_view data);
// Reads a whole file; throws when it cannot.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace brivanto::testsupport
