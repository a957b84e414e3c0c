// SPDX-License-Identifier: GPL-3.0-or-later
// The sharpness and capture-time record kept beside each thumbnail.
#include "core/thumbs/frame_facts.h"

#include <gtest/gtest.h>

#include <ctime>

#include "core/image/jpeg_encode.h"
#include "core/image/rgba_image.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/generate.h"
#include "core/thumbs/handle_thumb.h"
#include "testsupport/dng_writer.h"
#include "testsupport/exif_fixture.h"
#include "testsupport/jpeg_fixture.h"
#include "thumb_test_util.h"

namespace brivanto::thumbs {
namespace {

using testing::TempCache;
using testsupport::TempFolder;
using testsupport::writeFile;

TEST(FrameFactsTest, RecordsSurviveTheirTextAndBrokenOnesAreRefused) {
  const FrameFacts kept[] = {
      {12.5, 1700000000123},
      {std::nullopt, 42},
      {0.0, std::nullopt},
      {std::nullopt, std::nullopt},
      {3.25, -86400000},  // before 1970
  };
  for (const auto& f : kept) {
    auto back = decodeFacts(encodeFacts(f));
    ASSERT_TRUE(back.has_value()) << encodeFacts(f);
    EXPECT_EQ(*back, f);
  }
  for (std::string_view broken : {"", "12.5 100", "12.5\n", "x 100\n", "12.5 1e3\n", "nan -\n", "- 12 13\n"}) {
    EXPECT_FALSE(decodeFacts(broken).has_value()) << broken;
  }
}

// A JPEG of 8-pixel black and white squares: edges everywhere.
std::string checkerJPEG(int w, int h) {
  image::RGBAImage img = image::RGBAImage::make(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = ((x / 8 + y / 8) % 2) != 0 ? 255 : 0;
      std::uint8_t* p = &img.pixels[static_cast<std::size_t>(y) * img.stride + static_cast<std::size_t>(x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  auto jpeg = image::encodeJPEG(img, 90);
  EXPECT_TRUE(jpeg.has_value());
  return std::string(jpeg->begin(), jpeg->end());
}

// Milliseconds of a local wall time, as the EXIF reader takes it.
std::int64_t localMs(int year, int mon, int day, int h, int m, int s, int ms) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000 + ms;
}

TEST(FrameFactsTest, EachKindOfFrameIsMeasuredOnceAndCached) {
  TempCache cache;
  TempFolder dir;
  writeFile(dir.file("edges.jpg"), checkerJPEG(320, 240));
  writeFile(dir.file("flat.jpg"), testsupport::tinyJPEG(64, 48));
  writeFile(dir.file("dated.jpg"), testsupport::jpegWithExif({
                                       {"Exif.Photo.DateTimeOriginal", "Ascii", "2024:05:06 07:08:09"},
                                       {"Exif.Photo.SubSecTimeOriginal", "Ascii", "25"},
                                   }));
  writeFile(dir.file("whole-second.jpg"),
            testsupport::jpegWithExif({{"Exif.Photo.DateTimeOriginal", "Ascii", "2024:05:06 07:08:09"}}));
  testsupport::dng::Options o;
  o.width = 480;
  o.height = 320;
  o.previewWidth = 160;
  o.previewHeight = 120;
  ASSERT_TRUE(testsupport::dng::write(dir.file("raw.dng"), o).has_value());
  writeFile(dir.file("broken.jpg"), "not a picture");

  const FrameFacts edges = frameFacts(dir.file("edges.jpg"));
  ASSERT_TRUE(edges.score.has_value());
  EXPECT_GT(*edges.score, 50);
  EXPECT_EQ(frameFacts(dir.file("flat.jpg")).score, 0.0);
  EXPECT_EQ(frameFacts(dir.file("dated.jpg")).capturedMs, localMs(2024, 5, 6, 7, 8, 9, 250));
  EXPECT_EQ(frameFacts(dir.file("whole-second.jpg")).capturedMs, localMs(2024, 5, 6, 7, 8, 9, 0));
  EXPECT_FALSE(frameFacts(dir.file("edges.jpg")).capturedMs.has_value());
  EXPECT_TRUE(frameFacts(dir.file("raw.dng")).score.has_value());
  EXPECT_EQ(frameFacts(dir.file("broken.jpg")), (FrameFacts{std::nullopt, std::nullopt}));

  // Each is cached beside its thumbnail's place, and the cache is what a
  // second call answers.
  for (const char* name : {"edges.jpg", "flat.jpg", "dated.jpg", "raw.dng", "broken.jpg"}) {
    SCOPED_TRACE(name);
    auto cached = cachedFacts(dir.file(name));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(*cached, frameFacts(dir.file(name)));
  }
  storeFacts(dir.file("edges.jpg"), FrameFacts{1.0, 2});
  EXPECT_EQ(frameFacts(dir.file("edges.jpg")), (FrameFacts{1.0, 2}));
}

// A thumbnail the page waits for is never held up by a decode made for the
// score alone: a JPEG whose EXIF thumbnail makes the thumbnail gets its
// record later (when asked for, or from background generation); one decoded
// for its thumbnail anyway gets it at once.
TEST(FrameFactsTest, AWaitedThumbnailIsNotHeldUpByTheScore) {
  TempCache cache;
  TempFolder dir;
  const std::string checker = checkerJPEG(640, 480);
  writeFile(dir.file("exif-thumb.jpg"), testsupport::withExif(checker, 1, testsupport::tinyJPEG(160, 120)));
  writeFile(dir.file("background.jpg"), testsupport::withExif(checker, 1, testsupport::tinyJPEG(160, 120)));
  writeFile(dir.file("no-thumb.jpg"), checker);

  ASSERT_TRUE(handleThumb(dir.file("exif-thumb.jpg")).has_value());
  EXPECT_FALSE(cachedFacts(dir.file("exif-thumb.jpg")).has_value());
  ASSERT_TRUE(handleThumb(dir.file("no-thumb.jpg")).has_value());
  ASSERT_TRUE(cachedFacts(dir.file("no-thumb.jpg")).has_value());
  EXPECT_GT(cachedFacts(dir.file("no-thumb.jpg"))->score.value_or(0), 50);

  auto cachePath = thumbCachePath(dir.file("background.jpg"));
  ASSERT_TRUE(cachePath.has_value());
  ASSERT_TRUE(generateThumb(dir.file("background.jpg"), *cachePath, Scoring::WithThumbnail).has_value());
  ASSERT_TRUE(cachedFacts(dir.file("background.jpg")).has_value());

  // Asked for, the record is measured on the whole picture, not on the
  // EXIF thumbnail (a flat grey one here), and kept.
  const FrameFacts later = frameFacts(dir.file("exif-thumb.jpg"));
  EXPECT_GT(later.score.value_or(0), 50);
  // The record keeps the score as text: equal to what was measured up to
  // its digits, and the same whichever way it was made.
  const auto kept = cachedFacts(dir.file("exif-thumb.jpg"));
  ASSERT_TRUE(kept.has_value() && kept->score.has_value());
  EXPECT_NEAR(*kept->score, *later.score, 1e-3);
  EXPECT_EQ(cachedFacts(dir.file("background.jpg")), kept);
}

}  // namespace
}  // namespace brivanto::thumbs
