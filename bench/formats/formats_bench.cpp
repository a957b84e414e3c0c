// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnail and viewer renderings of PNG, TIFF and HEIF files, run by
// bench/formats/run.sh next to heif-convert and vipsthumbnail.
//
//   formats_bench thumb|viewer [--rounds N] [--out DIR] FILE...
//
// With --out each rendering is written to DIR/<name>.jpg (one pass, as the
// program does it); otherwise each file is rendered N times in process and
// the median per call is printed.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/thumbs/formats/render.h"
#include "support/memory.h"

namespace {

namespace formats = brivanto::thumbs::formats;
using Clock = std::chrono::steady_clock;

brivanto::Result<std::vector<std::uint8_t>> render(const std::string& mode, const std::string& path) {
  const auto format = formats::formatOf(path);
  if (!format) return brivanto::fail("not a PNG, TIFF or HEIF file: " + path);
  if (mode == "thumb") return formats::renderThumbnail(*format, path);
  return formats::renderViewerImage(brivanto::Context::background(), *format, path);
}

int usage() {
  std::fputs("usage: formats_bench thumb|viewer [--rounds N] [--out DIR] FILE...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  brivanto::tuneAllocator();
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  if (mode != "thumb" && mode != "viewer") return usage();
  int rounds = 5;
  std::string out;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return usage();

  for (const std::string& path : files) {
    if (!out.empty()) {
      auto jpeg = render(mode, path);
      if (!jpeg) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), jpeg.error().message().c_str());
        return 1;
      }
      const auto name =
          std::filesystem::path(out) / (std::filesystem::path(path).filename().string() + ".jpg");
      std::ofstream(name, std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
      continue;
    }
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto start = Clock::now();
      auto jpeg = render(mode, path);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!jpeg) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), jpeg.error().message().c_str());
        return 1;
      }
      bytes = jpeg->size();
    }
    std::sort(ms.begin(), ms.end());
    fmt::print("   {:<44} {} median {:7.1f} ms (min {:7.1f}, max {:7.1f}) over {} rounds, {} bytes\n",
               std::filesystem::path(path).filename().string(), mode, ms[ms.size() / 2], ms.front(),
               ms.back(), rounds, bytes);
  }
  return 0;
}
