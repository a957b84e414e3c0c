/*
 * Creates a uniquely named folder under the system temp directory through mkdtemp, removes it with
 * everything in it on destruction, and cannot be copied.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace brivanto::shell::testing {

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivanto-shell-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace brivanto::shell::testing
