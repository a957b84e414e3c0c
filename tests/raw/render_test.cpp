// SPDX-License-Identifier: GPL-3.0-or-later
// RenderPreview: sizes, colours, scaling and cancellation through the context.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/image/scale.h"
#include "core/raw/libraw/raw_decoder.h"
#include "raw_test_util.h"
#include "support/context.h"
#include "support/quote.h"

namespace brivanto::raw {
namespace {

using namespace rawtest;
namespace dng = testsupport::dng;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A rendered preview: a JPEG of the size it reports.
void expectRenderedJPEG(const Result<RawPreview>& p, int width, int height) {
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(p->MIME, "image/jpeg");
  EXPECT_EQ(p->Source, "rendered");
  EXPECT_EQ(p->Width, width);
  EXPECT_EQ(p->Height, height);
  Decoded d = decodeJPEG(p->Data);
  EXPECT_EQ(d.width, width);
  EXPECT_EQ(d.height, height);
}

class RenderPreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempFolder();
    small = writeDng(*dir, "small.dng", dng::Options{});  // 1600 x 1200
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static TempFolder* dir;
  static std::string small;
  RawDecoder decoder;
  Context bg;
};
TempFolder* RenderPreviewTest::dir = nullptr;
std::string RenderPreviewTest::small;

TEST_F(RenderPreviewTest, DevelopmentComesBackUnscaledWhenTheBoundDoesNotBite) {
  struct Case {
    int maxDim, width, height;
  } cases[] = {
      {0, 1600, 1200},   // no bound: full-size development
      {-1, 1600, 1200},  // likewise
      {2048, 800, 600},  // bound larger than both sides of the half-size development
      {800, 800, 600},   // bound equal to its longer side
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxDim);
    expectRenderedJPEG(decoder.RenderPreview(bg, small, c.maxDim), c.width, c.height);
  }
}

TEST_F(RenderPreviewTest, DevelopmentKeepsThePicturesColours) {
  // The mosaic carries the camera's white balance; red, green and blue
  // patches come back as themselves only if LibRaw applies it, and only if
  // the channels stay in order through copy, scaling and encoding.
  auto p = decoder.RenderPreview(bg, small, 500);
  ASSERT_TRUE(p.has_value()) << p.error().message();
  ASSERT_EQ(p->Width, 500);
  ASSERT_EQ(p->Height, 375);
  Decoded d = decodeJPEG(p->Data);
  ASSERT_EQ(d.width, 500);
  for (int k = 0; k < 3; ++k) {
    auto [x, y] = dng::patchCentre(d.width, d.height, k);
    const std::uint8_t* px = d.at(x, y);
    SCOPED_TRACE(::testing::Message()
                 << "patch " << k << " = " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]));
    for (int c = 0; c < 3; ++c) {
      if (c != k) {
        EXPECT_GT(px[k], px[c] + 80);
      }
    }
  }
  // The checkerboard field below the patches stays neutral grey.
  const std::uint8_t* grey = d.at(d.width / 30, d.height * 31 / 32);
  EXPECT_LT(std::abs(grey[0] - grey[1]), 25);
  EXPECT_LT(std::abs(grey[1] - grey[2]), 40);
}

TEST_F(RenderPreviewTest, BoundedRenderFitsTheHalfSizeDevelopment) {
  // 2048 on developments larger than 2048 (half of these sensors).
  struct Case {
    const char* name;
    int width, height, orientation;
    int wantW, wantH;
  } cases[] = {
      {"landscape", 4200, 2800, 1, 2048, 1365},
      {"portrait (rotated by the camera)", 4200, 2800, 6, 1365, 2048},
      {"square", 4200, 4200, 1, 2048, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dng::Options o;
    o.width = c.width;
    o.height = c.height;
    o.orientation = c.orientation;
    o.preview = dng::Preview::None;
    std::string path = writeDng(*dir, "large.dng", o);
    expectRenderedJPEG(decoder.RenderPreview(bg, path, 2048), c.wantW, c.wantH);
  }
}

TEST_F(RenderPreviewTest, LibRawFailuresCarryTheirCode) {
  std::string bogus = dir->file("bogus.raf");
  writeBytes(bogus, std::vector<std::uint8_t>(2048, 0));
  auto p = decoder.RenderPreview(bg, bogus, 2048);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().message(), "render RAW preview from " + quote(bogus) +
                                     ": Unsupported file format or not RAW file (code -2)");
}

// A cancelled context ends a running development in each LibRaw stage (open,
// unpack, dcraw_process): the development is held at its stage until the
// cancel has been made, and must return the context's error, never LibRaw's
// message. The time from cancel to return is printed for the record.
TEST_F(RenderPreviewTest, CancellingTheContextStopsLibRawInEveryStage) {
  dng::Options o;
  o.width = 4000;
  o.height = 3000;
  o.preview = dng::Preview::None;
  std::string path = writeDng(*dir, "cancel.dng", o);

  const auto start = Clock::now();
  auto full = decoder.RenderPreview(bg, path, 0);
  const double fullMs = ms(Clock::now() - start);
  ASSERT_TRUE(full.has_value()) << full.error().message();
  std::printf("[ measure  ] uncancelled full-size render: %.1f ms\n", fullMs);

  const std::pair<const char*, LibRaw_progress> stages[] = {
      {"identifying the file", LIBRAW_PROGRESS_IDENTIFY},
      {"unpacking", LIBRAW_PROGRESS_LOAD_RAW},
      {"developing", LIBRAW_PROGRESS_INTERPOLATE},
  };
  for (const auto& [name, stage] : stages) {
    SCOPED_TRACE(name);
    auto [ctx, cancel] = Context::withCancel(bg);
    Result<RawPreview> p = fail(Error("not rendered"));
    Clock::time_point returnedAt{};
    StageGate gate(stage);
    std::thread render([&, ctx = ctx] {
      p = decoder.RenderPreview(ctx, path, 0);
      returnedAt = Clock::now();
    });
    const bool reached = gate.waitReached();
    const auto cancelledAt = Clock::now();
    cancel();
    gate.release();
    render.join();
    ASSERT_TRUE(reached);
    ASSERT_FALSE(p.has_value()) << "render finished despite the cancel";
    EXPECT_TRUE(p.error() == *ctx.err());
    EXPECT_TRUE(p.error().is(ErrCanceled));
    std::printf("[ measure  ] cancel while %s: returned %.1f ms after cancel\n", name,
                ms(returnedAt - cancelledAt));
  }
}

TEST_F(RenderPreviewTest, ConcurrentRendersAreIndependent) {
  dng::Options o;
  o.width = 3000;
  o.height = 2000;
  o.preview = dng::Preview::None;
  std::string slow = writeDng(*dir, "slow.dng", o);

  auto [ctx, cancel] = Context::withCancel(bg);
  Result<RawPreview> cancelled = fail(Error("not run"));
  std::vector<Result<RawPreview>> others(3, fail(Error("not run")));
  // The victim is held while unpacking; the others run meanwhile.
  StageGate gate(LIBRAW_PROGRESS_LOAD_RAW);
  std::thread victim([&, c = ctx] { cancelled = decoder.RenderPreview(c, slow, 0); });
  const bool reached = gate.waitReached();
  if (reached) {
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < others.size(); ++i) {
      workers.emplace_back([&, i] { others[i] = decoder.RenderPreview(bg, small, 1024); });
    }
    for (auto& w : workers) w.join();
  }
  cancel();
  gate.release();
  victim.join();
  ASSERT_TRUE(reached);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(cancelled.error().is(ErrCanceled));
  for (auto& r : others) {
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->Width, 800);
  }
}

// Cancels landing just before, during and just after the end of short
// renders: the watcher's callback and the token's release race here, which
// AddressSanitizer would report as a use after free. Whatever the timing,
// the outcome is a preview or the context's own error.
TEST_F(RenderPreviewTest, CancelRacingTheEndOfARenderIsSafe) {
  dng::Options o;
  o.width = 320;
  o.height = 240;
  o.preview = dng::Preview::None;
  std::string tiny = writeDng(*dir, "tiny.dng", o);
  int finished = 0, cancelled = 0;
  for (int i = 0; i < 60; ++i) {
    auto [ctx, cancel] = Context::withCancel(bg);
    std::thread canceller([i, cancel = cancel] {
      std::this_thread::sleep_for(std::chrono::microseconds(i * 150));
      cancel();
    });
    auto p = decoder.RenderPreview(ctx, tiny, 100);
    canceller.join();
    if (p) {
      ++finished;
      EXPECT_EQ(p->Width, 100);
    } else {
      ++cancelled;
      EXPECT_TRUE(p.error() == *ctx.err()) << p.error().message();
    }
  }
  std::printf("[ measure  ] racing cancels: %d renders finished first, %d were cancelled\n", finished,
              cancelled);
  EXPECT_GT(cancelled, 0);
}

// Fits an interleaved RGB image into maxDim as the render path does.
struct RGB {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

RGB solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RGB img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  for (std::size_t i = 0; i < img.pixels.size(); i += 3) {
    img.pixels[i] = r;
    img.pixels[i + 1] = g;
    img.pixels[i + 2] = b;
  }
  return img;
}

RGB fit(const RGB& img, int maxDim) {
  image::Size size = image::fitWithin(img.width, img.height, maxDim);
  if (size == image::Size{img.width, img.height}) return img;
  RGB out{size.width, size.height,
          std::vector<std::uint8_t>(static_cast<std::size_t>(size.width) * size.height * 3)};
  image::scaleBilinear(img.pixels.data(), img.width, img.height, static_cast<std::size_t>(img.width) * 3,
                       out.pixels.data(), out.width, out.height, static_cast<std::size_t>(out.width) * 3, 3);
  return out;
}

TEST(ScaleRGB, FitsTheBoundAndNeverEnlarges) {
  struct Case {
    int w, h, maxDim, wantW, wantH;
  } cases[] = {
      {3000, 2000, 2048, 2048, 1365},                             // landscape
      {2000, 3000, 2048, 1365, 2048},                             // portrait
      {3000, 3000, 2048, 2048, 2048},                             // square
      {5000, 2, 100, 100, 1},                                     // extreme aspect: never a side of 0
      {2, 5000, 100, 1, 100},         {800, 600, 800, 800, 600},  // already fits
      {800, 600, 4096, 800, 600},                                 // never enlarged
      {800, 600, 0, 800, 600},                                    // no bound
      {800, 600, -5, 800, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " max " << c.maxDim);
    RGB out = fit(solid(c.w, c.h, 200, 100, 50), c.maxDim);
    EXPECT_EQ(out.width, c.wantW);
    EXPECT_EQ(out.height, c.wantH);
    // A flat colour stays exactly that colour.
    std::size_t off = 0;
    for (std::size_t i = 0; i < out.pixels.size(); i += 3) {
      if (out.pixels[i] != 200 || out.pixels[i + 1] != 100 || out.pixels[i + 2] != 50) ++off;
    }
    EXPECT_EQ(off, 0u);
  }
}

TEST(ScaleRGB, InterpolatesBetweenNeighbours) {
  // Left half black, right half white, halved: the edge pixel is a blend,
  // the others keep their side's value.
  RGB img = solid(8, 2, 0, 0, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 4; x < 8; ++x)
      for (int c = 0; c < 3; ++c) img.pixels[static_cast<std::size_t>(y * 24 + x * 3 + c)] = 255;
  RGB out = fit(img, 4);
  ASSERT_EQ(out.width, 4);
  ASSERT_EQ(out.height, 1);
  EXPECT_EQ(out.pixels[0], 0);
  EXPECT_EQ(out.pixels[3], 0);
  EXPECT_EQ(out.pixels[6], 255);
  EXPECT_EQ(out.pixels[9], 255);
  RGB edge = fit(img, 3);  // centres fall between source pixels
  ASSERT_EQ(edge.width, 3);
  EXPECT_EQ(edge.pixels[0], 0);
  EXPECT_GT(edge.pixels[3], 0);
  EXPECT_LT(edge.pixels[3], 255);
  EXPECT_EQ(edge.pixels[6], 255);
}

}  // namespace
}  // namespace brivanto::raw
