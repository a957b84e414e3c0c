// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG renderings: thumbnail and viewer sizes for every format, each
// orientation turned upright as ImageMagick turns it, and cancellation.
#include "core/thumbs/formats/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "image_tools.h"
#include "testsupport/samples.h"
#include "testsupport/temp_folder.h"

namespace brivanto::thumbs::formats {
namespace {

using formats_test::compare;
using formats_test::quoted;
using formats_test::referenceDecode;
using formats_test::RGBPixels;
using formats_test::shell;

// Each test gets a fresh folder, and SetUp fails the test when convert or heif-enc is missing.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"convert", "heif-enc"}) {
      ASSERT_TRUE(formats_test::have(tool)) << tool << " is needed (scripts/setup)";
    }
  }

  // A picture of the given size with a marker in its top-left corner.
  std::string picture(const std::string& name, int width, int height, const std::string& options = "") {
    const std::string path = dir_.file(name);
    // The green block covers the top-left quarter, so a wrong turn or mirror moves it. The options
    // come just before the output path, so they act as write settings such as -orient or
    // -compress.
    shell("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
          " gradient:'#ff2000'-'#0020ff' -fill '#00ff00' -draw 'rectangle 0,0 " + std::to_string(width / 4) +
          "," + std::to_string(height / 4) + "' " + options + " " + quoted(path));
    return path;
  }

  // The JPEG as ImageMagick decodes it.
  RGBPixels pixelsOf(const std::vector<std::uint8_t>& jpeg) {
    // Each call overwrites out.jpg, and sizes come from ImageMagick's reading of the JPEG.
    const std::string path = dir_.file("out.jpg");
    testsupport::writeFile(path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
    return referenceDecode(path);
  }

  testsupport::TempFolder dir_;
};

TEST_F(Render, ThumbnailsAre256WideBeforeTurningAndViewerImagesFit2048) {
  struct Case {
    std::string name;
    int width, height;
    std::string options;
    int thumbWidth, thumbHeight, viewerWidth, viewerHeight;
  };
  // Sizes scale and round down. 3000 x 1000 gives 256 x 85 (85.3) and 2048 x 682 (682.7).
  // turned.tif is scaled to 256 wide and then turned, giving 85 x 256. For 600 x 2600, the
  // viewer's height limit gives 600 * 2048 / 2600 = 472.6, which becomes 472.
  const Case cases[] = {
      {"wide.tif", 3000, 1000, "-compress lzw", 256, 85, 2048, 682},
      {"turned.tif", 3000, 1000, "-orient RightTop", 85, 256, 682, 2048},  // stored wide, shown tall
      {"small.png", 100, 50, "", 256, 128, 100, 50},                       // enlarged, but never for viewing
      {"tall.png", 600, 2600, "", 256, 1109, 472, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = picture(c.name, c.width, c.height, c.options);
    const ImageFormat format = *formatOf(path);
    auto thumb = renderThumbnail(format, path);
    ASSERT_TRUE(thumb) << thumb.error().message();
    const RGBPixels thumbPixels = pixelsOf(*thumb);
    EXPECT_EQ(thumbPixels.width, c.thumbWidth);
    EXPECT_EQ(thumbPixels.height, c.thumbHeight);
    auto viewer = renderViewerImage(Context::background(), format, path);
    ASSERT_TRUE(viewer) << viewer.error().message();
    const RGBPixels viewerPixels = pixelsOf(*viewer);
    EXPECT_EQ(viewerPixels.width, c.viewerWidth);
    EXPECT_EQ(viewerPixels.height, c.viewerHeight);
  }
}

TEST_F(Render, PortraitPhoneHEICsAreUprightAt256Wide) {
  struct Case {
    std::filesystem::path file;
    int thumbWidth, thumbHeight, viewerWidth, viewerHeight;
  };
  std::vector<Case> cases = {
      {testsupport::samplesDir() / "exif-samples/heic/IMG_5195.HEIC", 256, 330, 1586, 2048},  // 2566 x 3313
  };
  // Stored 4032 x 3024 and turned by its container: 3024 x 4032 once rotated.
  if (const auto corpus = testsupport::corpusDir(); !corpus.empty()) {
    // 4032 * 256 / 3024 = 341.3 gives 341, and 3024 * 2048 / 4032 = 1536.
    cases.push_back({corpus / "exif-samples/heic/mobile/iphone_13_pro_max.HEIC", 256, 341, 1536, 2048});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    auto thumb = renderThumbnail(ImageFormat::HEIF, c.file.string());
    ASSERT_TRUE(thumb) << thumb.error().message();
    const RGBPixels pixels = pixelsOf(*thumb);
    EXPECT_EQ(pixels.width, c.thumbWidth);
    EXPECT_EQ(pixels.height, c.thumbHeight);
    auto viewer = renderViewerImage(Context::background(), ImageFormat::HEIF, c.file.string());
    ASSERT_TRUE(viewer) << viewer.error().message();
    const RGBPixels large = pixelsOf(*viewer);
    EXPECT_EQ(large.width, c.viewerWidth);
    EXPECT_EQ(large.height, c.viewerHeight);
  }
}

TEST_F(Render, EveryOrientationIsTurnedAsImageMagickTurnsIt) {
  const char* names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    // names[orientation - 1] matches EXIF values 1 to 8, and -auto-orient turns the reference the
    // same way.
    SCOPED_TRACE(names[orientation - 1]);
    const std::string path = picture("o" + std::to_string(orientation) + ".tif", 120, 80,
                                     std::string("-orient ") + names[orientation - 1]);
    auto viewer = renderViewerImage(Context::background(), ImageFormat::TIFF, path);
    ASSERT_TRUE(viewer) << viewer.error().message();
    const auto diff = compare(pixelsOf(*viewer), referenceDecode(path, "-auto-orient"));
    EXPECT_LT(diff.mean, 2.0) << "max " << diff.max;  // JPEG noise only; a wrong turn is far off
  }
}

TEST_F(Render, ACancelledViewerRenderFailsWithTheContextsError) {
  const std::string path = picture("c.tif", 300, 200);
  auto [context, cancel] = Context::withCancel(Context::background());
  // Cancelled before rendering starts, so no output is produced even though the file is valid.
  cancel();
  auto viewer = renderViewerImage(context, ImageFormat::TIFF, path);
  ASSERT_FALSE(viewer);
  EXPECT_TRUE(viewer.error().is(ErrCanceled));
}

}  // namespace
}  // namespace brivanto::thumbs::formats
