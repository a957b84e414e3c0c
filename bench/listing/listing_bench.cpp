// SPDX-License-Identifier: GPL-3.0-or-later
// Times the listing's bound methods in process, the way the page calls them.
//   listing_bench list [--rounds N] <folder>        ListFiles (thumbnails cached by a first pass)
//   listing_bench dates [--rounds N] <folder>       ScanDateGroups
//   listing_bench dates-floor [--rounds N] <folder> one directory read + one stat per file, one thread
//   listing_bench metadata [--rounds N] <folder> [limit]  GetImageMetadata of the first `limit` JPEGs
//   listing_bench export <destination> <files...>   ExportFiles, once
// Prints "<mode> items=<n> total_ms=<best> us_per_item=<t> check=<n>".
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/log.h"

using namespace brivanto;
using Clock = std::chrono::steady_clock;

namespace {

// Stands in for the desktop file manager: Reveal does nothing and reports success, so App can be
// built with no desktop session.
class NoFileManager : public desktop::FileManager {
 public:
  Result<void> Reveal(const Context&, const std::string&) override { return {}; }
};

// Returns a folder's entry names sorted, so every run sees the same order; names starting with a
// dot, "." and ".." among them, are skipped, and a folder that cannot be opened gives an empty
// list because readdir is then never called.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

// Best of `rounds` after one warm-up run; `run` returns (items, check).
void timeBest(const char* mode, int rounds, const std::function<std::pair<std::size_t, long>()>& run) {
  // The warm-up call is untimed and its result dropped; the printed items and check come from the
  // last timed round.
  run();
  double best = 1e300;
  std::pair<std::size_t, long> out;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    out = run();
    // Keeps the fastest round, not the mean: rounds of 12, 9 and 10 ms report total_ms=9.0.
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // The per-item time divides by at least 1, so an empty result never divides by zero.
  std::printf("%s items=%zu total_ms=%.1f us_per_item=%.2f check=%ld\n", mode, out.first, best,
              best * 1000.0 / static_cast<double>(std::max<std::size_t>(out.first, 1)), out.second);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) die("usage: listing_bench list|dates|dates-floor|metadata|export ...");
  std::string mode = argv[1];
  int rounds = 5;
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) {
    // --rounds may appear anywhere; every other argument is kept in order as positional, so
    // args[0] is the folder, or for export the destination.
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  // Logging goes nowhere, so writing log lines adds nothing to the timings.
  log::setSink([](std::string_view) {});
  app::App app(std::make_unique<NoFileManager>());

  if (mode == "list") {
    timeBest("list", rounds, [&] {
      auto files = app.ListFiles(args.at(0));
      if (!files) die(files.error().message());
      long check = 0;
      // check folds every file's rating and label length into one number, so runs over the same
      // folder can be compared for equal results.
      for (const auto& f : *files) check += f.Rating * 10 + static_cast<long>(f.Label.size());
      return std::pair(files->size(), check);
    });
  } else if (mode == "dates") {
    timeBest("dates", rounds, [&] {
      auto groups = app.ScanDateGroups(args.at(0));
      if (!groups) die(groups.error().message());
      std::size_t n = 0;
      for (const auto& g : *groups) n += g.Files.size();
      return std::pair(n, static_cast<long>(groups->size()));
    });
  } else if (mode == "dates-floor") {
    timeBest("dates-floor", rounds, [&] {
      auto names = namesIn(args.at(0));
      long check = 0;
      for (const auto& n : names) {
        struct stat st {};
        // Baseline with no listing logic: one stat per name, and check counts files with an odd
        // modification second; names whose stat fails still count in items.
        if (::stat((args.at(0) + "/" + n).c_str(), &st) == 0) check += st.st_mtim.tv_sec & 1;
      }
      return std::pair(names.size(), check);
    });
  } else if (mode == "metadata") {
    // Only the first `limit` JPEG names in sorted order are used, 1000 by default; the list is
    // built before timing, so the filtering is not timed.
    std::size_t limit = args.size() > 1 ? std::stoul(args[1]) : 1000;
    std::vector<std::string> paths;
    for (const auto& n : namesIn(args.at(0))) {
      if (paths.size() < limit && (n.ends_with(".jpg") || n.ends_with(".JPG")))
        paths.push_back(args[0] + "/" + n);
    }
    timeBest("metadata", rounds, [&] {
      long check = 0;
      for (const auto& p : paths) {
        auto m = app.GetImageMetadata(p);
        if (!m) die(m.error().message());
        check += static_cast<long>(m->ISO) + static_cast<long>(m->CameraModel.size());
      }
      return std::pair(paths.size(), check);
    });
  } else if (mode == "export") {
    std::vector<std::string> paths(args.begin() + 1, args.end());
    // Export is timed once, with no warm-up round; the remaining arguments are the files.
    auto start = Clock::now();
    if (auto ok = app.ExportFiles(paths, args.at(0), false); !ok) die(ok.error().message());
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("export items=%zu total_ms=%.1f us_per_item=%.2f check=0\n", paths.size(), ms,
                ms * 1000.0 / static_cast<double>(std::max<std::size_t>(paths.size(), 1)));
  } else {
    die("unknown mode " + mode);
  }
  return 0;
}
