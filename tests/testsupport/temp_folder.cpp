// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brivanto::testsupport {

TempFolder::TempFolder() {
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the mutable buffer of `tmpl`.
  std::string tmpl = (std::filesystem::temp_directory_path() / "brivanto-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a failed removal is silently
  // ignored.
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::file(std::string_view name) const {
  // A plain "/" join, so a name with subfolders works together with writeFile creating the
  // parents.
  return path_ + "/" + std::string(name);
}

void writeFile(const std::string& path, std::string_view data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed open or write shows up only in the stream state checked on the next line.
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // Copies the whole stream buffer, binary content included.
  s << in.rdbuf();
  return s.str();
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  // symlink_status counts a dangling symlink as existing; on error the status is not-found, giving
  // false.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace brivanto::testsupport
