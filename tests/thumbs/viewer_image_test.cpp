// SPDX-License-Identifier: GPL-3.0-or-later
// Which picture the viewer gets for each kind of frame.
#include "core/thumbs/viewer_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "core/thumbs/cache_paths.h"
#include "core/thumbs/jpeg_decode.h"
#include "testsupport/dng_writer.h"
#include "testsupport/jpeg_fixture.h"
#include "thumb_test_util.h"

namespace brivanto::thumbs {
namespace {

using testing::TempCache;
using testsupport::TempFolder;
using testsupport::writeFile;

// The sensor is always 480 x 320; only the embedded preview's size varies, which is what decides
// how the viewer is served.
std::string dng(const TempFolder& dir, const std::string& name, int previewWidth, int previewHeight) {
  testsupport::dng::Options o;
  o.width = 480;
  o.height = 320;
  o.previewWidth = previewWidth;
  o.previewHeight = previewHeight;
  const std::string path = dir.file(name);
  EXPECT_TRUE(testsupport::dng::write(path, o).has_value());
  return path;
}

TEST(ViewerImageTest, EachKindOfFrameGetsItsSource) {
  TempCache cache;
  TempFolder dir;
  writeFile(dir.file("plain.jpg"), testsupport::tinyJPEG(32, 32));
  // A NEF name on DNG content with a JPG companion beside it: the viewer is sent the companion,
  // not the RAW file.
  const std::string paired = dng(dir, "paired.nef", 160, 120);
  writeFile(dir.file("paired.JPG"), testsupport::tinyJPEG(16, 16));
  // The 1620 x 1080 preview is large enough to send as it lies inside the RAW file. The 160 x 120
  // one is too small, so it is developed into the render cache.
  const std::string large = dng(dir, "large.dng", 1620, 1080);
  const std::string small = dng(dir, "small.dng", 160, 120);
  const std::string noSuch = dir.file("gone.dng");

  struct Case {
    std::string path;
    std::string file;  // the file to send; "" when bytes are sent
  } cases[] = {
      {dir.file("plain.jpg"), dir.file("plain.jpg")},
      {paired, dir.file("paired.JPG")},
      {large, ""},
      {small, *getRenderCachePath(small)},
      {noSuch, noSuch},  // nothing to develop: the path as asked, which the transport answers 404
  };
  ViewerImages images;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Both values of the viewer flag must give the same source in this test.
    for (bool viewer : {true, false}) {
      auto image = images.get(Context::background(), c.path, viewer);
      ASSERT_TRUE(image.has_value()) << image.error().message();
      EXPECT_FALSE(image->renderError.has_value());
      if (c.file.empty()) {
        // The embedded JPEG, sent from where it lies in the RAW file: the
        // bytes LibRaw gives for it.
        const auto* slice = std::get_if<FileSlice>(&image->source);
        ASSERT_NE(slice, nullptr);
        EXPECT_EQ(slice->mime, "image/jpeg");
        auto preview = raw::RawDecoder().ExtractPreview(Context::background(), c.path);
        ASSERT_TRUE(preview.has_value());
        // The sent bytes are the prefix followed by length bytes at offset in the RAW file, and
        // must equal LibRaw's extracted preview byte for byte.
        const std::string sent = slice->prefix + testsupport::readFile(c.path).substr(slice->offset, slice->length);
        EXPECT_TRUE(sent == std::string(preview->Data.begin(), preview->Data.end()));
      } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(image->source));
        EXPECT_EQ(std::get<std::string>(image->source), c.file);
        // Every file named exists, except the missing source, which is passed through for the
        // transport to answer.
        EXPECT_TRUE(std::filesystem::exists(c.file) || c.file == noSuch);
      }
    }
  }
  // Only the small preview needed a development.
  EXPECT_EQ(cache.files(), std::vector<std::string>{*getRenderCachePath(small)});
}

// The size of a JPEG file or byte string, read by decoding it.
std::pair<int, int> jpegSize(std::string_view data) {
  auto decoded = decodeJPEG(data, 0);
  EXPECT_TRUE(decoded.has_value());
  // fullWidth and fullHeight are the picture's own size, whatever the decoder produced.
  return decoded ? std::pair{decoded->fullWidth, decoded->fullHeight} : std::pair{0, 0};
}

TEST(ViewerImageTest, AFullSizeRequestGetsEveryPixelOfTheSensor) {
  TempCache cache;
  TempFolder dir;
  writeFile(dir.file("plain.jpg"), testsupport::tinyJPEG(32, 32));
  // The sensor is 480 x 320; 90 % of its longer side is 432.
  struct Case {
    std::string name;
    int previewWidth, previewHeight;
    bool developed;  // else the embedded preview is sent
  } cases[] = {
      {"same.dng", 480, 320, false},
      {"cropped.dng", 440, 293, false},
      {"half.dng", 240, 160, true},
      {"just-short.dng", 420, 280, true},
  };
  ViewerImages images;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dng(dir, c.name, c.previewWidth, c.previewHeight);
    auto image = images.get(Context::background(), path, true, ViewerSize::Full);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_FALSE(image->renderError.has_value());
    if (!c.developed) {
      const auto* slice = std::get_if<FileSlice>(&image->source);
      ASSERT_NE(slice, nullptr);
      EXPECT_EQ(jpegSize(slice->prefix + testsupport::readFile(path).substr(slice->offset, slice->length)),
                std::pair(c.previewWidth, c.previewHeight));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(image->source));
    const std::string file = std::get<std::string>(image->source);
    // The full-size development has its own cache file, apart from the half-size render.
    EXPECT_EQ(file, *getFullRenderCachePath(path));
    EXPECT_NE(file, *getRenderCachePath(path));
    // The full development covers the whole 480 x 320 sensor.
    EXPECT_EQ(jpegSize(testsupport::readFile(file)), std::pair(480, 320));
  }
  // A JPEG is its own full-size picture.
  auto plain = images.get(Context::background(), dir.file("plain.jpg"), true, ViewerSize::Full);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(std::get<std::string>(plain->source), dir.file("plain.jpg"));
}

TEST(ViewerImageTest, AFailedDevelopmentSendsThePhotographWithTheReason) {
  TempCache cache;
  TempFolder dir;
  const std::string broken = dir.file("broken.dng");
  writeFile(broken, "not a RAW file at all");
  // A file with a RAW name but no RAW content cannot be developed.
  auto image = ViewerImages().get(Context::background(), broken, true);
  ASSERT_TRUE(image.has_value());
  ASSERT_TRUE(std::holds_alternative<std::string>(image->source));
  // The request still succeeds: the original file is sent and the development's failure travels in
  // renderError.
  EXPECT_EQ(std::get<std::string>(image->source), broken);
  EXPECT_TRUE(image->renderError.has_value());
  // The failed development leaves nothing in the cache.
  EXPECT_TRUE(cache.files().empty());
}

TEST(ViewerImageTest, AnEndedRequestHasNoAnswer) {
  TempCache cache;
  TempFolder dir;
  const std::string small = dng(dir, "small.dng", 160, 120);
  auto [ctx, cancel] = Context::withCancel(Context::background());
  // Cancelled before the call, so the small preview's development never runs.
  cancel();
  auto image = ViewerImages().get(ctx, small, true);
  ASSERT_FALSE(image.has_value());
  // A cancelled request gets no source at all, and no render file is written.
  EXPECT_TRUE(image.error().is(ErrCanceled));
  EXPECT_TRUE(cache.files().empty());
}

}  // namespace
}  // namespace brivanto::thumbs
