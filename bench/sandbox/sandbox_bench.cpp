// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails of the same files made in process and through a warm decoder
// helper, run by bench/sandbox/run.sh.
//
//   sandbox_bench make-dng FILE WIDTH HEIGHT PREVIEW_WIDTH PREVIEW_HEIGHT
//   sandbox_bench thumbs HELPER ROUNDS FILE...
//
// `thumbs` alternates the two ways call by call (so a change in the
// machine's load falls on both alike) and prints the median per call of
// each, per file and summed over the files, with their ratio.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/sandbox/decoder_pool.h"
#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/jpeg_decode.h"
#include "support/fs.h"
#include "support/memory.h"
#include "testsupport/dng_writer.h"

namespace {

using namespace brivanto;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One thumbnail in process, as the program made it before helpers: the
// safe open, then the job's own code.
Result<sandbox::JobAnswer> inProcess(const sandbox::JobRequest& request, const std::string& path) {
  auto file = fs::openRegularFile(path);
  if (!file) return fail(file.error());
  return thumbs::runDecodeJob(Context::background(), request, file->get());
}

int thumbsBench(const std::string& helper, int rounds, const std::vector<std::string>& files) {
  sandbox::DecoderPool pool(helper, 1);
  double sumHere = 0, sumHelper = 0;
  for (const std::string& path : files) {
    const auto format = thumbs::helperFormatOf(path);
    if (!format) {
      std::fprintf(stderr, "%s: not a RAW, PNG, TIFF or HEIF file\n", path.c_str());
      return 1;
    }
    const sandbox::JobRequest request{sandbox::Job::Thumbnail, *format, 0, path};
    auto viaHelper = [&] {
      thumbs::runDecodesIn(&pool);
      auto r = thumbs::decodeUntrusted(Context::background(), request, path);
      thumbs::runDecodesIn(nullptr);
      return r;
    };
    // Warm: the helper started and its libraries loaded; the file in the page cache.
    auto a = inProcess(request, path);
    auto b = viaHelper();
    if (!a || !b) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), (!a ? a.error() : b.error()).message().c_str());
      return 1;
    }
    if (a->bytes != b->bytes) {
      std::fprintf(stderr, "%s: the helper's thumbnail differs from the one made in process\n", path.c_str());
      return 1;
    }
    std::vector<double> here, helped;
    for (int r = 0; r < rounds; ++r) {
      auto t0 = Clock::now();
      (void)inProcess(request, path);
      auto t1 = Clock::now();
      (void)viaHelper();
      auto t2 = Clock::now();
      here.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      helped.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const double h = median(here), p = median(helped);
    sumHere += h;
    sumHelper += p;
    fmt::print("   {:44s} in process {:8.2f} ms   helper {:8.2f} ms   ratio {:.3f}\n",
               path.substr(path.rfind('/') + 1), h, p, p / h);
  }
  fmt::print("   all files: in process {:.2f} ms, helper {:.2f} ms, ratio {:.3f}\n", sumHere, sumHelper,
             sumHelper / sumHere);
  return 0;
}

int usage() {
  std::fputs(
      "usage: sandbox_bench make-dng FILE WIDTH HEIGHT PREVIEW_WIDTH PREVIEW_HEIGHT\n"
      "       sandbox_bench thumbs HELPER ROUNDS FILE...\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tuneAllocator();
  thumbs::limitJPEGDecoderMemory();
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  if (mode == "make-dng" && argc == 7) {
    testsupport::dng::Options o;
    o.width = std::atoi(argv[3]);
    o.height = std::atoi(argv[4]);
    o.previewWidth = std::atoi(argv[5]);
    o.previewHeight = std::atoi(argv[6]);
    if (auto r = testsupport::dng::write(argv[2], o); !r) {
      std::fprintf(stderr, "%s\n", r.error().message().c_str());
      return 1;
    }
    return 0;
  }
  if (mode == "thumbs" && argc >= 5) {
    return thumbsBench(argv[2], std::max(1, std::atoi(argv[3])), std::vector<std::string>(argv + 4, argv + argc));
  }
  return usage();
}
