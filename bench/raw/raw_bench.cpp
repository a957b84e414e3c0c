// SPDX-License-Identifier: GPL-3.0-or-later
// RAW decoding benchmark driver, run by bench/raw/run.sh next to LibRaw's and
// dcraw's own tools on the same generated files.
//
//   raw_bench make DIR COUNT WIDTH HEIGHT PREVIEW_W PREVIEW_H [PICTURE.jpg]
//   raw_bench extract [--rounds N] [--out DIR] [--after-large-image] FILE...
//   raw_bench render MAXDIM [--rounds N] [--out DIR] FILE...
//   raw_bench stages MAXDIM FILE...      where a render's time goes
//   raw_bench cancel MAXDIM TRIALS FILE  how soon a cancelled context stops it
//   raw_bench histogram [--rounds N] FILE...  the sensor-data histogram
//   raw_bench unpack [--rounds N] FILE...     LibRaw's open + unpack alone (the floor)
#include <fmt/format.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/image/jpeg_encode.h"
#include "core/image/renditions.h"
#include "core/image/scale.h"
#include "core/raw/libraw/brivanto_libraw.h"
#include "core/raw/libraw/raw_decoder.h"
#include "core/raw/libraw/raw_histogram.h"
#include "support/fs.h"
#include "support/context.h"
#include "support/memory.h"
#include "testsupport/dng_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using brivanto::Context;
namespace raw = brivanto::raw;
namespace image = brivanto::image;
namespace dng = brivanto::testsupport::dng;

// Converts a steady-clock span to microseconds as a double; callers divide by 1000 where they
// report milliseconds.
double us(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Collects one sample per timed call; median and pct sort the samples in place, which is why they
// are not const, and each statistic returns 0 when no sample was added.
struct Stats {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  double median() {
    std::sort(v.begin(), v.end());
    // Takes the upper middle element: for 4 samples sorted as 3, 5, 8, 9 it returns 8.
    return v.empty() ? 0 : v[v.size() / 2];
  }
  double mean() const {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
  }
  double min() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
  double max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
  double pct(double p) {
    std::sort(v.begin(), v.end());
    // The index is p times the count, capped at the last element: with 10 samples pct(0.9) reads
    // index 9, the largest, and with 25 samples index 22.
    return v.empty() ? 0
                     : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
  }
};

// Options read after the mode word, or after MAXDIM for render; rounds defaults to one, and
// afterLargeImage is only read by extract.
struct Common {
  int rounds = 1;
  bool afterLargeImage = false;
  std::string out;
  std::vector<std::string> files;
};

Common parseCommon(int argc, char** argv, int from) {
  Common c;
  for (int i = from; i < argc; ++i) {
    std::string a = argv[i];
    // Any argument not taken as an option becomes a file, including a trailing --rounds or --out
    // with no value; a non-numeric count gives 0 rounds, so nothing is timed.
    if (a == "--rounds" && i + 1 < argc) {
      c.rounds = std::atoi(argv[++i]);
    } else if (a == "--after-large-image") {
      c.afterLargeImage = true;
    } else if (a == "--out" && i + 1 < argc) {
      c.out = argv[++i];
    } else {
      c.files.push_back(a);
    }
  }
  return c;
}

void writeOut(const std::string& dir, const std::string& file, const char* suffix,
              const std::vector<std::uint8_t>& data) {
  // With no --out directory nothing is written; otherwise the output is named after the input's
  // file name plus the suffix, so a.dng becomes DIR/a.dng.thumb.jpg.
  if (dir.empty()) return;
  std::ofstream f(dir + "/" + std::filesystem::path(file).filename().string() + suffix, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

int make(int argc, char** argv) {
  if (argc < 8) return 2;
  std::string dir = argv[2];
  int count = std::atoi(argv[3]);
  dng::Options o;
  o.width = std::atoi(argv[4]);
  o.height = std::atoi(argv[5]);
  o.previewWidth = std::atoi(argv[6]);
  o.previewHeight = std::atoi(argv[7]);
  // An embedded JPEG preview is requested only when PREVIEW_W is above zero.
  o.preview = o.previewWidth > 0 ? dng::Preview::JPEG : dng::Preview::None;
  if (argc > 8) {
    auto pic = dng::pictureFromJPEG(argv[8]);
    if (!pic) {
      std::fprintf(stderr, "%s\n", pic.error().message().c_str());
      return 1;
    }
    o.picture = dng::fitPicture(*pic, o.width, o.height);
  }
  auto bytes = dng::make(o);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().message().c_str());
    return 1;
  }
  // One DNG is built and its bytes written COUNT times under two-digit names: bench-00.dng,
  // bench-01.dng and so on.
  for (int i = 0; i < count; ++i) {
    std::ofstream f(fmt::format("{}/bench-{:02}.dng", dir, i), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  return 0;
}

int extract(int argc, char** argv) {
  Common c = parseCommon(argc, argv, 2);
  if (c.afterLargeImage) {
    // What the program's allocator has seen once any photo was decoded or
    // developed: glibc raises its mmap and trim thresholds to the largest
    // block freed so far, and stops returning medium blocks to the system.
    std::vector<std::uint8_t> image(24u << 20, 1);
    // The 24 MiB buffer (24 << 20 bytes), written through when filled with ones, is freed at the
    // closing brace, before the decoder is built.
    std::printf("(after freeing a %zu MB image)\n", image.size() >> 20);
  }
  raw::RawDecoder decoder;
  Context bg;
  Stats s;
  std::size_t bytes = 0;
  for (int r = 0; r < c.rounds; ++r) {
    for (const auto& f : c.files) {
      auto t0 = Clock::now();
      auto p = decoder.ExtractPreview(bg, f);
      if (!p) {
        std::fprintf(stderr, "%s\n", p.error().message().c_str());
        return 1;
      }
      // Writing the preview falls inside the timed span, so times taken with --out include the
      // file write; the summary is printed only without --out.
      writeOut(c.out, f, ".thumb.jpg", p->Data);
      s.add(us(Clock::now() - t0));
      bytes = p->Data.size();
    }
  }
  if (c.out.empty()) {
    std::printf("ExtractPreview: %zu calls, median %.1f us, mean %.1f us, min %.1f us (preview %zu bytes)\n",
                s.v.size(), s.median(), s.mean(), s.min(), bytes);
  }
  return 0;
}

int render(int argc, char** argv) {
  if (argc < 3) return 2;
  int maxDim = std::atoi(argv[2]);
  Common c = parseCommon(argc, argv, 3);
  raw::RawDecoder decoder;
  Context bg;
  Stats s;
  for (int r = 0; r < c.rounds; ++r) {
    for (const auto& f : c.files) {
      auto t0 = Clock::now();
      auto p = decoder.RenderPreview(bg, f, maxDim);
      if (!p) {
        std::fprintf(stderr, "%s\n", p.error().message().c_str());
        return 1;
      }
      writeOut(c.out, f, ".jpg", p->Data);
      s.add(us(Clock::now() - t0) / 1000);
      // Sizes are printed once, for the first file of the first round; comparing addresses picks
      // that element even when the same path is given twice.
      if (c.out.empty() && r == 0 && &f == &c.files.front()) {
        std::printf("RenderPreview(%d): %dx%d, %zu bytes\n", maxDim, p->Width, p->Height, p->Data.size());
      }
    }
  }
  if (c.out.empty()) {
    std::printf("RenderPreview(%d): %zu calls, median %.1f ms, mean %.1f ms, min %.1f ms\n", maxDim,
                s.v.size(), s.median(), s.mean(), s.min());
  }
  return 0;
}

// The same work as RenderPreview, timed stage by stage.
int stages(int argc, char** argv) {
  if (argc < 4) return 2;
  int maxDim = std::atoi(argv[2]);
  Stats native, resize, encode;
  for (int i = 3; i < argc; ++i) {
    char err[1024];
    brivanto_raw_preview rec{};
    auto t0 = Clock::now();
    // Calls the native render directly, with a null third argument; its second argument is 1
    // whenever MAXDIM is positive.
    int rc = brivanto_libraw_render_preview(argv[i], maxDim > 0 ? 1 : 0, nullptr, &rec, err, sizeof err);
    auto t1 = Clock::now();
    if (rc != 0) {
      std::fprintf(stderr, "%s\n", err);
      return 1;
    }
    // The frame is fitted within MAXDIM and scaled as packed 3-channel rows, so each stride is the
    // width times 3.
    const image::Size size = image::fitWithin(rec.width, rec.height, maxDim);
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(size.width) * size.height * 3);
    image::scaleBilinear(rec.data, rec.width, rec.height, static_cast<std::size_t>(rec.width) * 3,
                         scaled.data(), size.width, size.height, static_cast<std::size_t>(size.width) * 3, 3);
    // The LibRaw buffer is freed before t3, so the "copy and scale" figure includes that free.
    brivanto_libraw_free_preview(&rec);
    auto t3 = Clock::now();
    auto jpeg = image::encodeJPEG(scaled.data(), size.width, size.height,
                                  static_cast<std::size_t>(size.width) * 3, 3, image::kViewerQuality);
    auto t4 = Clock::now();
    if (!jpeg) return 1;
    // Stages are recorded only after the encode succeeded; each median is taken per stage, so
    // their sum need not match the median of whole renders.
    native.add(us(t1 - t0) / 1000);
    resize.add(us(t3 - t1) / 1000);
    encode.add(us(t4 - t3) / 1000);
  }
  std::printf("stages (median ms): LibRaw %.1f, copy and scale %.1f, JPEG encode %.1f\n", native.median(),
              resize.median(), encode.median());
  return 0;
}

int cancel(int argc, char** argv) {
  if (argc < 5) return 2;
  int maxDim = std::atoi(argv[2]);
  int trials = std::atoi(argv[3]);
  std::string file = argv[4];
  raw::RawDecoder decoder;
  Context bg;
  // Duration of the native part alone, which the cancels are spread over.
  Stats full;
  for (int i = 0; i < 3; ++i) {
    char err[1024];
    brivanto_raw_preview rec{};
    auto t0 = Clock::now();
    brivanto_libraw_render_preview(file.c_str(), maxDim > 0 ? 1 : 0, nullptr, &rec, err, sizeof err);
    full.add(us(Clock::now() - t0));
    brivanto_libraw_free_preview(&rec);
  }
  const double nativeUs = full.median();
  Stats latency;
  int cancelled = 0;
  for (int i = 0; i < trials; ++i) {
    // Delays sit at the middles of equal slices of the native time: with a 40 ms native part and 4
    // trials, cancels fire after 5, 15, 25 and 35 ms.
    const double delayUs = nativeUs * (i + 0.5) / trials;
    auto [ctx, cancelFn] = Context::withCancel(bg);
    Clock::time_point at{};
    // The thread records when it cancels; `at` is read only after join, which makes that write
    // visible.
    std::thread t([&, fn = cancelFn] {
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delayUs)));
      at = Clock::now();
      fn();
    });
    auto p = decoder.RenderPreview(ctx, file, maxDim);
    auto done = Clock::now();
    t.join();
    // Only renders that failed count as cancelled; a render that finishes before the cancel fires
    // succeeds and adds no latency sample.
    if (!p) {
      ++cancelled;
      // Latency runs from the cancel call to RenderPreview's return; done is taken before join, so
      // waiting for the thread is not counted.
      latency.add(us(done - at) / 1000);
    }
  }
  std::printf(
      "cancel (maxDim %d, LibRaw part %.1f ms): %d/%d cancelled; cancel-to-return ms: median %.2f, p90 %.2f, "
      "max %.2f\n",
      maxDim, nativeUs / 1000, cancelled, trials, latency.median(), latency.pct(0.9), latency.max());
  return 0;
}

// The histogram as the program counts it: open, unpack, count.
int histogram(int argc, char** argv) {
  Common c = parseCommon(argc, argv, 2);
  Context bg;
  Stats s;
  std::uint64_t clipped = 0;
  for (int r = 0; r < c.rounds; ++r) {
    for (const auto& f : c.files) {
      auto t0 = Clock::now();
      auto file = brivanto::fs::openRegularFile(f);
      // Opening the file is timed along with the count; clipped keeps the high-clipped sample
      // count of the last file read.
      if (!file) return std::fprintf(stderr, "%s\n", file.error().message().c_str()), 1;
      auto h = raw::readRawHistogram(bg, file->get(), f);
      if (!h) return std::fprintf(stderr, "%s\n", h.error().message().c_str()), 1;
      s.add(us(Clock::now() - t0) / 1000);
      clipped = h->clippedHigh();
    }
  }
  // The summary is printed only when more than one round or more than one file was asked for.
  if (c.rounds > 1 || c.files.size() > 1)
    std::printf("RAW histogram: %zu calls, median %.1f ms, mean %.1f ms, min %.1f ms (%llu clipped samples)\n",
                s.v.size(), s.median(), s.mean(), s.min(), static_cast<unsigned long long>(clipped));
  return 0;
}

// LibRaw's open + unpack with nothing after it: what any sensor-data reader pays.
int unpack(int argc, char** argv) {
  Common c = parseCommon(argc, argv, 2);
  Stats s;
  for (int r = 0; r < c.rounds; ++r) {
    for (const auto& f : c.files) {
      auto t0 = Clock::now();
      // A fresh LibRaw per call, destroyed at the end of the loop body after its time is added, so
      // teardown is not timed.
      LibRaw processor;
      if (processor.open_file(f.c_str()) != LIBRAW_SUCCESS || processor.unpack() != LIBRAW_SUCCESS)
        return std::fprintf(stderr, "unpack %s failed\n", f.c_str()), 1;
      s.add(us(Clock::now() - t0) / 1000);
    }
  }
  std::printf("LibRaw open + unpack: %zu calls, median %.1f ms, mean %.1f ms, min %.1f ms\n", s.v.size(),
              s.median(), s.mean(), s.min());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does at start, unless asked to show glibc's defaults.
  if (!std::getenv("BRIVANTO_DEFAULT_MALLOC")) brivanto::tuneAllocator();
  if (argc < 2) {
    std::fprintf(stderr, "usage: raw_bench make|extract|render|stages|cancel|histogram|unpack ...\n");
    return 2;
  }
  std::string mode = argv[1];
  // Every mode returns 2 for too few arguments and rc stays 2 for an unknown mode, so both print
  // "bad arguments".
  int rc = 2;
  if (mode == "make") rc = make(argc, argv);
  if (mode == "extract") rc = extract(argc, argv);
  if (mode == "render") rc = render(argc, argv);
  if (mode == "stages") rc = stages(argc, argv);
  if (mode == "cancel") rc = cancel(argc, argv);
  if (mode == "histogram") rc = histogram(argc, argv);
  if (mode == "unpack") rc = unpack(argc, argv);
  if (rc == 2) std::fprintf(stderr, "bad arguments\n");
  return rc;
}
