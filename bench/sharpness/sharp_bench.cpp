// SPDX-License-Identifier: GPL-3.0-or-later
// Sharpness scoring timed in process, beside thumbnail generation of the
// same files.
//
//   sharp_bench --rounds R FILE...
//       for every file, the best of R rounds of: the thumbnail (generateThumb
//       into a scratch cache under $TMPDIR, which scores the frame too), the
//       score alone from the file's bytes (the 1/8 decode and the measure),
//       and the measure alone on the decoded picture. Prints one line per
//       file with its score, then the sums.
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image/renditions.h"
#include "core/image/sharpness.h"
#include "core/thumbs/frame_facts.h"
#include "core/thumbs/generate.h"
#include "core/thumbs/jpeg_decode.h"
#include "support/fs.h"

namespace {

using namespace brivanto;
using Clock = std::chrono::steady_clock;

template <typename F>
double bestMs(int rounds, F&& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() || rounds < 1) {
    fmt::print(stderr, "usage: sharp_bench [--rounds R] FILE...\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string scratch = fmt::format("{}/sharp-bench-{}", tmp && *tmp ? tmp : "/tmp", ::getpid());
  double thumbTotal = 0, scoreTotal = 0, measureTotal = 0;
  for (std::size_t n = 0; n < files.size(); ++n) {
    const std::string& file = files[n];
    auto data = fs::readFile(file);
    if (!data) {
      fmt::print(stderr, "{}: {}\n", file, data.error().message());
      return 1;
    }
    bool ok = true;
    const double thumbMs = bestMs(rounds, [&] {
      std::filesystem::remove_all(scratch);
      ok = ok && thumbs::generateThumb(file, fmt::format("{}/{}.jpg", scratch, n)).has_value();
    });
    std::optional<double> score;
    const double scoreMs = bestMs(rounds, [&] { score = thumbs::scoreJPEG(*data); });
    auto decoded = thumbs::decodeJPEG(*data, image::kThumbWidth);
    if (!ok || !score || !decoded) {
      fmt::print(stderr, "{}: could not be measured\n", file);
      return 1;
    }
    const double measureMs = bestMs(rounds, [&] { (void)image::sharpnessScore(decoded->pixels); });
    thumbTotal += thumbMs;
    scoreTotal += scoreMs;
    measureTotal += measureMs;
    fmt::print("file={} score={:.4f} thumb_ms={:.2f} score_ms={:.2f} measure_ms={:.3f} decoded={}x{}\n", file,
               *score, thumbMs, scoreMs, measureMs, decoded->pixels.width, decoded->pixels.height);
  }
  std::filesystem::remove_all(scratch);
  const double k = static_cast<double>(files.size());
  fmt::print("files={} thumb_ms_per_file={:.2f} score_ms_per_file={:.2f} measure_ms_per_file={:.3f}\n", files.size(),
             thumbTotal / k, scoreTotal / k, measureTotal / k);
  return 0;
}
