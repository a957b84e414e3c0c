// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor-data histogram: generated DNGs whose samples are known, counted
// through the C wrapper and the cache in front of it.
#include "core/raw/libraw/raw_histogram.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "raw_test_util.h"
#include "support/fs.h"

namespace brivanto::raw {
namespace {

using rawtest::TempFolder;
namespace dng = testsupport::dng;

// Tests the sensor-data histogram. readRawHistogram counts each colour channel's samples into
// BRIVANTO_RAW_HISTOGRAM_BINS bins measured from that channel's black level. Samples at or past
// the white level are tallied as clipped high, and samples at or below black as clipped low.
// RawHistograms caches these results. Each case builds a small DNG from samples it chooses, so
// every expected count follows by arithmetic. The cache tests use fake readers: one counts calls,
// showing the path-and-modification-time key and least-recently-used eviction; one holds requests,
// showing that a new viewer request cancels only the previous viewer request.
constexpr int kSide = 36;  // LibRaw refuses sensors under 22 px; 36 fits 2x2 and 6x6 tiles

// Samples of a CFA sensor: value(cell colour, x, y).
std::vector<std::uint16_t> cfaSamples(const dng::Options& o, const std::function<std::uint16_t(int, int, int)>& value) {
  // Row-major, one sample per site. The colour at (x, y) is the pattern entry at row y mod cfaRows
  // and column x mod cfaCols, so a 2x2 or a 6x6 tile repeats across the sensor.
  std::vector<std::uint16_t> out;
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x)
      out.push_back(value(o.cfaPattern[static_cast<std::size_t>((y % o.cfaRows) * o.cfaCols + x % o.cfaCols)], x, y));
  return out;
}

// One channel's expected result; bins lists only the nonzero bins.
struct Expected {
  std::string name;
  std::uint32_t black;
  std::uint64_t total;
  std::uint64_t clippedHigh;
  std::uint64_t clippedLow;
  std::map<int, std::uint64_t> bins;  // bin -> count; every other bin empty
};

// One histogram case: options builds the file, white is the level the histogram must report, and
// channels lists the expected channels in order.
struct Case {
  std::string what;
  std::function<dng::Options()> options;
  std::uint32_t white;
  std::vector<Expected> channels;
};

// A 36x36 sensor with no embedded preview, which every case starts from.
dng::Options sensor() {
  dng::Options o;
  o.width = kSide;
  o.height = kSide;
  o.preview = dng::Preview::None;
  return o;
}

// Sites per channel on a 2x2 CFA: 36 × 36 / 4 = 324.
constexpr std::uint64_t kQuarter = kSide * kSide / 4;

std::vector<Case> cases() {
  return {
      {"each Bayer cell is a channel of its own, black subtracted",
       [] {
         // Black 256, white 16383: 256 bins of 63 sample values each.
         auto o = sensor();
         // G1 lies 8064 above black and G2 4094 above it. At about 63 values per bin the expected
         // counts put them in bins 128 and 64, and in RGGB the even rows hold G1 and the odd rows
         // G2.
         o.samples = cfaSamples(o, [](int colour, int, int y) -> std::uint16_t {
           if (colour == 0) return 256;             // R at the black level: crushed
           if (colour == 2) return 16383;           // B at the white level: clipped
           return y % 2 == 0 ? 256 + 63 * 128       // G1: bin 128
                             : 256 + 63 * 64 + 62;  // G2: the top of bin 64
         });
         return o;
       },
       16383,
       {{"R", 256, kQuarter, 0, kQuarter, {{0, kQuarter}}},
        {"G1", 256, kQuarter, 0, 0, {{128, kQuarter}}},
        {"G2", 256, kQuarter, 0, 0, {{64, kQuarter}}},
        {"B", 256, kQuarter, kQuarter, 0, {{255, kQuarter}}}}},
      {"clipping is counted against a 12-bit white level, not the sample range",
       [] {
         auto o = sensor();
         o.blackLevels = {0};
         o.whiteLevel = 4095;
         // Every cell: half the rows just under white, a quarter at white, a quarter past it.
         o.samples = cfaSamples(o, [](int, int, int y) -> std::uint16_t {
           // Rows come in pairs, so both parities see the same band. Over 18 pairs the bands run
           // 0, 1, 2, 3 four times and then 0, 1.
           const int band = (y / 2) % 4;
           // Values at white and past it both count as clipped high, hence 8 of the 18 rows; even
           // 4094 lands in bin 255.
           return band < 2 ? 4094 : band == 2 ? 4095 : 5000;
         });
         return o;
       },
       4095,
       [] {
         // Of the 18 rows of each parity, 10 are under white, 4 at it and 4
         // past it; a channel has 18 sites in a row.
         std::vector<Expected> e;
         for (std::string n : {"R", "G1", "G2", "B"})
           e.push_back({n, 0, kQuarter, 8 * 18, 0, {{255, kQuarter}}});
         return e;
       }()},
      {"each colour has its own black level",
       [] {
         auto o = sensor();
         o.blackLevels = {100, 200, 300, 400};  // R, G1, G2, B cells of RGGB
         // 300 is 200 above R's black and 100 above G1's, equal to G2's and below B's, so G2 and B
         // are both clipped low in bin 0.
         o.samples = cfaSamples(o, [](int, int, int) -> std::uint16_t { return 300; });
         return o;
       },
       16383,
       // 300 above black 100 is bin (200*256)/(16284) = 3; above 200, bin 1.
       {{"R", 100, kQuarter, 0, 0, {{3, kQuarter}}},
        {"G1", 200, kQuarter, 0, 0, {{1, kQuarter}}},
        {"G2", 300, kQuarter, 0, kQuarter, {{0, kQuarter}}},
        {"B", 400, kQuarter, 0, kQuarter, {{0, kQuarter}}}}},
      {"a GRBG sensor's channels are named by colour, not by position",
       [] {
         auto o = sensor();
         // GRBG is green, red over blue, green; colour codes 0, 1 and 2 are R, G and B.
         o.cfaPattern = {1, 0, 2, 1};
         o.blackLevels = {0};
         o.whiteLevel = 256 * 64 - 1;  // bins of 64
         o.samples = cfaSamples(o, [](int colour, int, int) -> std::uint16_t {
           // With black 0 and white 16383 a bin spans 64 values, and colour c sits at 64 × (10 +
           // 10c): 640, 1280 and 1920.
           return static_cast<std::uint16_t>(64 * (10 + 10 * colour));  // R bin 10, G 20, B 30
         });
         return o;
       },
       256 * 64 - 1,
       {{"R", 0, kQuarter, 0, 0, {{10, kQuarter}}},
        {"G1", 0, kQuarter, 0, 0, {{20, kQuarter}}},
        {"G2", 0, kQuarter, 0, 0, {{20, kQuarter}}},
        {"B", 0, kQuarter, 0, 0, {{30, kQuarter}}}}},
      {"an X-Trans sensor counts one channel per colour",
       [] {
         auto o = sensor();
         // A 6x6 tile; the histogram reports three channels, named R, G and B, instead of one per
         // CFA position.
         o.cfaRows = o.cfaCols = 6;
         o.cfaPattern = {1, 1, 0, 1, 1, 2,  //
                         1, 1, 2, 1, 1, 0,  //
                         2, 0, 1, 0, 2, 1,  //
                         1, 1, 2, 1, 1, 0,  //
                         1, 1, 0, 1, 1, 2,  //
                         0, 2, 1, 2, 0, 1};
         o.blackLevels = {0};
         o.whiteLevel = 256 * 64 - 1;
         o.samples = cfaSamples(o, [](int colour, int, int) -> std::uint16_t {
           // Red at 64 lands in bin 1, green at 128 in bin 2, and blue at white in bin 255,
           // counted as clipped high.
           return colour == 2 ? 256 * 64 - 1 : static_cast<std::uint16_t>(64 * (1 + colour));
         });
         return o;
       },
       256 * 64 - 1,
       // 8 red, 20 green and 8 blue sites in every 6 x 6 tile; 36 tiles.
       {{"R", 0, 8 * 36, 0, 0, {{1, 8 * 36}}},
        {"G", 0, 20 * 36, 0, 0, {{2, 20 * 36}}},
        {"B", 0, 8 * 36, 8 * 36, 0, {{255, 8 * 36}}}}},
      {"linear DNG data counts each component",
       [] {
         auto o = sensor();
         // Linear data has three interleaved components per pixel, so samples holds 3 × 1296
         // values in R, G, B order.
         o.linear = true;
         o.blackLevels = {0};
         o.whiteLevel = 256 * 64 - 1;
         for (int i = 0; i < kSide * kSide; ++i) {
           o.samples.push_back(64 * 5);
           // Green alternates between 0, clipped low in bin 0, and 448 in bin 7, half the pixels
           // each.
           o.samples.push_back(i % 2 == 0 ? 0 : 64 * 7);
           o.samples.push_back(256 * 64 - 1);
         }
         return o;
       },
       256 * 64 - 1,
       {{"R", 0, kSide * kSide, 0, 0, {{5, kSide * kSide}}},
        {"G", 0, kSide * kSide, 0, kSide * kSide / 2, {{0, kSide * kSide / 2}, {7, kSide * kSide / 2}}},
        {"B", 0, kSide * kSide, kSide * kSide, 0, {{255, kSide * kSide}}}}},
  };
}

// Opens the path as a regular file and passes the open file's handle to readRawHistogram. An open
// failure is returned as it is.
Result<RawHistogram> countFile(const std::string& path, const Context& ctx = Context()) {
  auto file = fs::openRegularFile(path);
  if (!file) return fail(file.error());
  return readRawHistogram(ctx, file->get(), path);
}

TEST(RawHistogram, KnownSamples) {
  TempFolder dir;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const std::string path = rawtest::writeDng(dir, "frame.dng", c.options());
    auto h = countFile(path);
    ASSERT_TRUE(h.has_value()) << h.error().message();
    EXPECT_EQ(h->white, c.white);
    EXPECT_EQ(h->width, kSide);
    EXPECT_EQ(h->height, kSide);
    ASSERT_EQ(h->channels.size(), c.channels.size());
    for (std::size_t i = 0; i < c.channels.size(); ++i) {
      const Expected& e = c.channels[i];
      const RawHistogramChannel& got = h->channels[i];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(got.name, e.name);
      EXPECT_EQ(got.black, e.black);
      EXPECT_EQ(got.total, e.total);
      EXPECT_EQ(got.clippedHigh, e.clippedHigh);
      EXPECT_EQ(got.clippedLow, e.clippedLow);
      // Every channel has exactly BRIVANTO_RAW_HISTOGRAM_BINS counts, and each bin not listed in
      // bins must be 0.
      ASSERT_EQ(got.counts.size(), std::size_t{BRIVANTO_RAW_HISTOGRAM_BINS});
      for (std::size_t b = 0; b < got.counts.size(); ++b) {
        auto it = e.bins.find(static_cast<int>(b));
        EXPECT_EQ(got.counts[b], it == e.bins.end() ? 0 : it->second) << "bin " << b;
      }
    }
  }
}

TEST(RawHistogram, ClippedShareIsOverAllSamples) {
  RawHistogram h;
  // Fields in order: name, black, total, clippedHigh, clippedLow, counts.
  h.channels = {{"R", 0, 100, 10, 0, {}}, {"G", 0, 300, 0, 5, {}}};
  EXPECT_EQ(h.total(), 400u);
  EXPECT_EQ(h.clippedHigh(), 10u);
  EXPECT_EQ(h.clippedLow(), 5u);
  // The share is taken over all channels' samples: 10 clipped out of 100 + 300 = 400.
  EXPECT_DOUBLE_EQ(h.clippedHighShare(), 10.0 / 400.0);
  // An empty histogram gives 0 instead of dividing by a zero total.
  EXPECT_DOUBLE_EQ(RawHistogram{}.clippedHighShare(), 0.0);
}

TEST(RawHistogram, RefusesWhatIsNotRawData) {
  TempFolder dir;
  const std::string text = dir.file("notes.dng");
  // Five bytes of text under a .dng name; the error message names the histogram step.
  rawtest::writeBytes(text, {'h', 'e', 'l', 'l', 'o'});
  auto h = countFile(text);
  ASSERT_FALSE(h.has_value());
  EXPECT_NE(h.error().message().find("RAW histogram of"), std::string::npos) << h.error().message();
}

TEST(RawHistogram, AnEndedContextStopsTheCount) {
  TempFolder dir;
  const std::string path = rawtest::writeDng(dir, "frame.dng", sensor());
  auto [ctx, cancel] = Context::withCancel(Context());
  // Cancelled before the call, so the count ends with ErrCanceled.
  cancel();
  auto h = countFile(path, ctx);
  ASSERT_FALSE(h.has_value());
  EXPECT_TRUE(h.error().is(ErrCanceled));
}

TEST(RawHistogram, ACancelDuringTheUnpackReachesLibRaw) {
  TempFolder dir;
  auto o = sensor();
  o.width = o.height = 512;
  const std::string path = rawtest::writeDng(dir, "frame.dng", o);
  auto [ctx, cancel] = Context::withCancel(Context());
  struct Hook {
    Context::CancelFunc cancel;
    std::atomic<bool> fired{false};
  } hook{cancel};
  // The first progress LibRaw reports during the unpack cancels the request.
  detail::setProgressObserver(
      [](void* data, LibRaw_progress stage) {
        auto* h = static_cast<Hook*>(data);
        // exchange lets only the first LOAD_RAW report cancel, however many reports follow it.
        if (stage == LIBRAW_PROGRESS_LOAD_RAW && !h->fired.exchange(true)) h->cancel();
      },
      &hook);
  auto h = countFile(path, ctx);
  detail::setProgressObserver(nullptr, nullptr);
  // fired shows that the cancel came during the unpack and not before the count began.
  ASSERT_TRUE(hook.fired.load());
  ASSERT_FALSE(h.has_value());
  EXPECT_TRUE(h.error().is(ErrCanceled));
}

// ---- the cache ----

struct FakeReader {
  std::atomic<int> calls{0};
  // Each call is counted, and white is set to the path's length, so a result shows which path it
  // was counted for.
  RawHistograms::Reader reader() {
    return [this](const Context&, int, const std::string& path) -> Result<RawHistogram> {
      ++calls;
      RawHistogram h;
      h.white = static_cast<std::uint32_t>(path.size());
      return h;
    };
  }
};

TEST(RawHistogramCache, KeyedByPathAndModificationTime) {
  TempFolder dir;
  const std::string a = dir.file("a.dng"), b = dir.file("b.dng");
  rawtest::writeBytes(a, {1});
  rawtest::writeBytes(b, {2});
  FakeReader fake;
  // Room for two entries, as the eviction steps below show.
  RawHistograms cache(fake.reader(), 2);

  struct Step {
    const char* what;
    std::function<void()> before;
    std::string path;
    int callsAfter;
  };
  const std::vector<Step> steps = {
      {"first request counts", [] {}, a, 1},
      {"same file again is cached", [] {}, a, 1},
      {"another file counts", [] {}, b, 2},
      {"a new modification time counts again",
       [&] {
         // Leaves the access time alone and sets the modification time to 1000000000 seconds, so
         // a's cache key changes.
         struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
       },
       a, 3},
      {"b is still cached", [] {}, b, 3},
      {"a third file pushes out the least recently used (a)", [&] { rawtest::writeBytes(dir.file("c.dng"), {3}); },
       dir.file("c.dng"), 4},
      {"b was used more recently, so it stayed", [] {}, b, 4},
      {"a was pushed out", [] {}, a, 5},
  };
  // Each step runs its setup, asks as a viewer and checks the reader's call count so far.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.before();
    auto h = cache.get(Context(), s.path, true);
    ASSERT_TRUE(h.has_value()) << h.error().message();
    EXPECT_EQ(h->white, s.path.size());
    EXPECT_EQ(fake.calls.load(), s.callsAfter);
  }
  // counted() matches the five reader calls, all of which succeeded.
  EXPECT_EQ(cache.counted(), 5u);
}

TEST(RawHistogramCache, AMissingFileFailsAndIsNotCached) {
  TempFolder dir;
  FakeReader fake;
  RawHistograms cache(fake.reader());
  // The missing file fails before the reader is called, and its name is in the message.
  auto h = cache.get(Context(), dir.file("gone.dng"), true);
  ASSERT_FALSE(h.has_value());
  EXPECT_NE(h.error().message().find("gone.dng"), std::string::npos);
  EXPECT_EQ(fake.calls.load(), 0);
}

// A reader that holds each request until its context ends or it is let go.
struct HeldReader {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> started;  // guarded by mu
  // Set once by letGo; every held request finishes after that.
  bool release = false;              // guarded by mu

  RawHistograms::Reader reader() {
    return [this](const Context& ctx, int, const std::string& path) -> Result<RawHistogram> {
      {
        std::lock_guard lock(mu);
        started.push_back(path);
      }
      cv.notify_all();
      // Wakes the wait when the context ends. mu is taken before notifying, so the notify cannot
      // fall between the waiter checking its condition and going to sleep.
      auto id = ctx.onDone([this] {
        std::lock_guard lock(mu);
        cv.notify_all();
      });
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return release || ctx.done(); });
      lock.unlock();
      // The wake-up is removed once the wait is over.
      ctx.removeOnDone(id);
      // A request whose context has ended returns the context's error, even if it was released at
      // the same time.
      if (auto err = ctx.err()) return fail(*err);
      return RawHistogram{};
    };
  }
  // Blocks until at least n requests have reached the reader.
  void waitStarted(std::size_t n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return started.size() >= n; });
  }
  void letGo() {
    std::lock_guard lock(mu);
    release = true;
    cv.notify_all();
  }
};

TEST(RawHistogramCache, MovingOnCancelsThePreviousViewerRequestOnly) {
  TempFolder dir;
  for (const char* n : {"bg.dng", "one.dng", "two.dng"}) rawtest::writeBytes(dir.file(n), {1});
  HeldReader held;
  RawHistograms cache(held.reader());

  // false marks a background request, which a later viewer request does not cancel.
  auto background = std::async(std::launch::async, [&] { return cache.get(Context(), dir.file("bg.dng"), false); });
  held.waitStarted(1);
  auto first = std::async(std::launch::async, [&] { return cache.get(Context(), dir.file("one.dng"), true); });
  // Waits until one.dng is held in the reader, so the second viewer request finds it still
  // running.
  held.waitStarted(2);
  auto second = std::async(std::launch::async, [&] { return cache.get(Context(), dir.file("two.dng"), true); });

  auto firstResult = first.get();  // ends once the second request cancels it
  ASSERT_FALSE(firstResult.has_value());
  EXPECT_TRUE(firstResult.error().is(ErrCanceled));

  // Waits for two.dng's request to be held before releasing every held request.
  held.waitStarted(3);
  held.letGo();
  auto secondResult = second.get();
  auto backgroundResult = background.get();
  EXPECT_TRUE(secondResult.has_value());
  EXPECT_TRUE(backgroundResult.has_value()) << "a viewer request never cancels the filter's";
  // The cancelled request left nothing in the cache: asking again counts.
  auto again = cache.get(Context(), dir.file("one.dng"), true);
  EXPECT_TRUE(again.has_value());
  // Three completed counts: bg, two and the repeated one. The cancelled first request is not
  // counted.
  EXPECT_EQ(cache.counted(), 3u);
}

}  // namespace
}  // namespace brivanto::raw
