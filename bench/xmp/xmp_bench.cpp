// SPDX-License-Identifier: GPL-3.0-or-later
// Reads rating and label of every frame of a folder the way the listing
// does (collectImageEntries, then xmp::GetImageMetadata per frame), or, with
// --floor, just reads the first 64 KiB of every file of the folder.
//   xmp_bench [--floor] [--rounds N] <folder>
// Prints the best round: "<mode> frames=<n> files=<n> total_ms=<t> us_per_frame=<t> check=<n>".
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/fileutil/image.h"
#include "core/xmp/xmp.h"
#include "support/log.h"

using namespace brivanto;
using Clock = std::chrono::steady_clock;

namespace {

// Sum of ratings and label lengths, so the work cannot be skipped and two
// runs can be compared.
long listing(const std::string& folder, std::size_t& frames) {
  auto entries = fileutil::collectImageEntries(folder);
  if (!entries) {
    std::fprintf(stderr, "%s\n", entries.error().message().c_str());
    std::exit(1);
  }
  long check = 0;
  for (const auto& e : *entries) {
    auto m = xmp::GetImageMetadata(e.path);
    if (m) check += m->rating * 100 + static_cast<long>(m->label.size());
  }
  frames = entries->size();
  return check;
}

std::vector<std::string> allFiles(const std::string& folder) {
  std::vector<std::string> files;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    if (e->d_type == DT_REG) files.push_back(folder + "/" + e->d_name);
  }
  if (d) closedir(d);
  return files;
}

long floorRead(const std::vector<std::string>& files) {
  static char buf[64 * 1024];
  long check = 0;
  for (const auto& f : files) {
    int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n > 0) check += static_cast<unsigned char>(buf[n - 1]);
  }
  return check;
}

}  // namespace

int main(int argc, char** argv) {
  bool floor = false;
  int rounds = 5;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--floor") == 0) {
      floor = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      folder = argv[i];
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: xmp_bench [--floor] [--rounds N] <folder>\n");
    return 2;
  }
  log::setSink([](std::string_view) {});

  std::vector<std::string> files = allFiles(folder);
  std::size_t frames = 0;
  listing(folder, frames);  // frame count, and a first pass to warm the cache
  double best = 1e300;
  long check = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    check = floor ? floorRead(files) : listing(folder, frames);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    best = std::min(best, ms);
  }
  std::printf("%s frames=%zu files=%zu total_ms=%.1f us_per_frame=%.2f check=%ld\n", floor ? "floor" : "ours",
              frames, files.size(), best, best * 1000.0 / static_cast<double>(frames), check);
  return 0;
}
