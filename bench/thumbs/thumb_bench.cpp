// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnail generation timed in process, and DNG files with a full-size
// preview for the viewer benchmark.
//
//   thumb_bench thumbs --threads K --rounds R FILE...
//       makes the thumbnail of every file (generateThumb into a scratch
//       cache under $TMPDIR) on K threads, R rounds; prints the best round.
//   thumb_bench dng DIR N WIDTH HEIGHT PREVIEW_W PREVIEW_H [PICTURE.jpg]
//       writes N DNGs with an embedded JPEG preview of the given size.
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/thumbs/generate.h"
#include "testsupport/dng_writer.h"

namespace {

using namespace brivanto;
using Clock = std::chrono::steady_clock;

int timeThumbnails(int threads, int rounds, const std::vector<std::string>& files) {
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch = fmt::format("{}/thumb-bench-{}", tmp && *tmp ? tmp : "/tmp", ::getpid());
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    std::filesystem::remove_all(scratch);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t i; (i = next++) < files.size();) {
          auto r = thumbs::generateThumb(files[i], fmt::format("{}/{:02}/{}.jpg", scratch, i % 100, i));
          if (!r) {
            fmt::print(stderr, "{}: {}\n", files[i], r.error().message());
            ++failures;
          }
        }
      });
    }
    for (auto& t : pool) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failures > 0) return 1;
    best = std::min(best, seconds);
  }
  std::filesystem::remove_all(scratch);
  fmt::print("threads={} files={} best_round_s={:.4f} ms_per_file={:.2f} files_per_s={:.2f}\n", threads,
             files.size(), best, best * 1e3 / static_cast<double>(files.size()),
             static_cast<double>(files.size()) / best);
  return 0;
}

int writeDNGs(const std::string& dir, int n, int w, int h, int pw, int ph, const char* picture) {
  testsupport::dng::Options o;
  o.width = w;
  o.height = h;
  o.previewWidth = pw;
  o.previewHeight = ph;
  if (picture != nullptr) {
    auto pic = testsupport::dng::pictureFromJPEG(picture);
    if (!pic) {
      fmt::print(stderr, "{}\n", pic.error().message());
      return 1;
    }
    o.picture = testsupport::dng::fitPicture(*pic, w, h);
  }
  for (int i = 0; i < n; ++i) {
    o.iso = 100 + i;  // files differ
    auto r = testsupport::dng::write(fmt::format("{}/bench-{:02}.dng", dir, i), o);
    if (!r) {
      fmt::print(stderr, "{}\n", r.error().message());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "thumbs") {
    int threads = 1, rounds = 3;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--threads" && i + 1 < args.size()) {
        threads = std::atoi(args[++i].c_str());
      } else if (args[i] == "--rounds" && i + 1 < args.size()) {
        rounds = std::atoi(args[++i].c_str());
      } else {
        files.push_back(args[i]);
      }
    }
    return timeThumbnails(std::max(threads, 1), std::max(rounds, 1), files);
  }
  if (args.size() >= 7 && args[0] == "dng") {
    return writeDNGs(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), std::atoi(args[4].c_str()),
                std::atoi(args[5].c_str()), std::atoi(args[6].c_str()), args.size() > 7 ? argv[8] : nullptr);
  }
  fmt::print(
      stderr,
      "usage: thumb_bench thumbs [--threads K] [--rounds R] FILE... | dng DIR N W H PW PH [PICTURE]\n");
  return 2;
}
