// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "core/fileutil/image.h"
#include "core/image/orientation.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/generate.h"
#include "support/ascii.h"
#include "testsupport/dng_writer.h"
#include "testsupport/exif_fixture.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/samples.h"
#include "thumb_test_util.h"

namespace brivanto::thumbs {
namespace {

using testing::decode;
using testing::solidJPEG;
using testing::TempCache;
using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::withExif;
using testsupport::withSegment;
using testsupport::writeFile;

// Computes the cache path, generates into it and returns the written bytes. Any failure returns
// "", which decode turns into width 0, so the size checks fail instead of crashing.
std::string makeThumb(TempCache&, const std::string& source) {
  auto cachePath = thumbCachePath(source);
  EXPECT_TRUE(cachePath.has_value());
  if (!cachePath) return "";
  auto r = generateThumb(source, *cachePath);
  EXPECT_TRUE(r.has_value()) << source << ": " << (r ? "" : r.error().message());
  return r ? readFile(*cachePath) : "";
}

// The width of the stored, unturned picture is brought to 256 with its height in proportion, then
// the EXIF orientation turns it. For example, 4000 x 3000 becomes 256 x 192, and with orientation
// 6 becomes 192 x 256. An EXIF thumbnail already within 256 wide, like 160 x 120, is kept as it
// is.
TEST(GenerateThumbTest, SizesFollowTheSourceAndItsOrientation) {
  TempCache cache;
  TempFolder dir;
  // The EXIF thumbnail is red and the picture blue, so the colour shows
  // which one the thumbnail came from.
  const std::string exifThumb = solidJPEG(160, 120, 220, 20, 20);
  // No EXIF block, so the picture itself is decoded and shrunk: 4000 / 256 gives 256 x 192.
  const std::string big = solidJPEG(4000, 3000, 20, 20, 220);
  // 100 x 50 is narrower than 256, so it is enlarged to 256 x 128.
  const std::string small = solidJPEG(100, 50, 20, 20, 220);
  const std::string picture = solidJPEG(640, 480, 20, 20, 220);
  struct Case {
    const char* name;
    std::string jpeg;
    int width, height;
    bool fromExifThumb;
  } cases[] = {
      {"exif thumbnail kept", withExif(picture, 1, exifThumb), 160, 120, true},
      {"exif thumbnail turned", withExif(picture, 6, exifThumb), 120, 160, true},
      {"wide exif thumbnail shrunk", withExif(picture, 1, solidJPEG(320, 240, 220, 20, 20)), 256, 192, true},
      {"corrupt exif thumbnail ignored", withExif(picture, 1, "\xFF\xD8garbage"), 256, 192, false},
      {"no exif thumbnail", big, 256, 192, false},
      {"no exif thumbnail turned", withExif(big, 6), 192, 256, false},
      {"narrow picture enlarged", small, 256, 128, false},
      {"orientation 0 is upright", withExif(small, 0), 256, 128, false},
      {"orientation 9 is upright", withExif(small, 9), 256, 128, false},
      {"orientation 8 turns", withExif(small, 8), 128, 256, false},
      {"broken exif block", withSegment(small, 0xE1, std::string("Exif\0\0MM\0*junk", 14)), 256, 128, false},
  };
  // Numbering the files gives each case its own path and so its own cache key; no case reads
  // another's thumbnail.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("photo" + std::to_string(n++) + ".jpg");
    writeFile(path, c.jpeg);
    testing::Image img = decode(makeThumb(cache, path));
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    // After a failed decode the size checks have already reported it, and at() would read from an
    // empty buffer.
    if (img.width == 0) continue;
    const std::uint8_t* mid = img.at(img.width / 2, img.height / 2);
    // The red channel above the blue means the pixels came from the red EXIF thumbnail; otherwise
    // from the blue picture.
    EXPECT_EQ(mid[0] > mid[2], c.fromExifThumb) << int(mid[0]) << "," << int(mid[2]);
  }
}

// The picture shrunk to 16 x 16 by averaging boxes, so that two renderings
// of one photograph compare alike whatever their size and artifacts.
image::RGBAImage shrink(const testing::Image& img) {
  // Alpha is left as make() gives it; difference skips it.
  image::RGBAImage out = image::RGBAImage::make(16, 16);
  for (int gy = 0; gy < 16; ++gy) {
    for (int gx = 0; gx < 16; ++gx) {
      // Integer box bounds, end exclusive. For width 100: box 0 covers x 0..5 (0 to 100/16 = 6)
      // and box 1 covers x 6..11 (6 to 200/16 = 12).
      int x0 = gx * img.width / 16, x1 = (gx + 1) * img.width / 16;
      int y0 = gy * img.height / 16, y1 = (gy + 1) * img.height / 16;
      for (int c = 0; c < 3; ++c) {
        long sum = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) sum += img.at(x, y)[c];
        out.pixels[static_cast<std::size_t>((gy * 16 + gx) * 4 + c)] =
            static_cast<std::uint8_t>(sum / std::max(1, (x1 - x0) * (y1 - y0)));
      }
    }
  }
  return out;
}

// Mean absolute difference per RGB channel, 0 to 255, skipping every fourth (alpha) byte. Both
// images must have the same size, as shrink's 16 x 16 outputs do.
double difference(const image::RGBAImage& a, const image::RGBAImage& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 != 3) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  }
  return sum / static_cast<double>(a.pixels.size() / 4 * 3);
}

TEST(GenerateThumbTest, OrientationSamplesComeOutUpright) {
  TempCache cache;
  std::vector<std::pair<std::string, std::string>> sets;  // folder, kind
  // Each sample root with an orientation folder adds a landscape and a portrait set.
  for (const auto& root : testsupport::sampleRoots()) {
    const auto dir = root / "exif-samples/jpg/orientation";
    if (std::filesystem::is_directory(dir)) {
      for (const char* kind : {"landscape", "portrait"}) sets.emplace_back(dir.string(), kind);
    }
  }
  // At least two sets are required, so a missing sample folder fails instead of passing with
  // nothing checked.
  ASSERT_GE(sets.size(), 2u) << "no orientation samples in " << testsupport::samplesDir();
  for (const auto& [dir, kind] : sets) {
    SCOPED_TRACE(dir);
    testing::Image upright = decode(makeThumb(cache, dir + "/" + kind + "_1.jpg"));
    // The _1 file is upright and serves as the reference for the seven others.
    ASSERT_EQ(upright.width, 256);
    const image::RGBAImage reference = shrink(upright);
    for (int o = 2; o <= 8; ++o) {
      SCOPED_TRACE(kind + " " + std::to_string(o));
      testing::Image thumb = decode(makeThumb(cache, dir + "/" + kind + "_" + std::to_string(o) + ".jpg"));
      ASSERT_GT(thumb.width, 0);
      // Turned samples must end with the same aspect as the upright one, within 0.02.
      EXPECT_NEAR(double(thumb.width) / thumb.height, double(upright.width) / upright.height, 0.02);
      // Of the eight ways to lay the thumbnail down, upright matches the
      // reference best, and clearly (each sample has its number drawn on it,
      // so even the right one differs a little).
      const image::RGBAImage mine = shrink(thumb);
      const double asIs = difference(mine, reference);
      for (int other = 2; other <= 8; ++other) {
        // applyOrientation lays the thumbnail down as orientation other would. The unchanged
        // thumbnail must be over 1.5 times closer to the reference than any of those.
        EXPECT_LT(asIs * 1.5, difference(image::applyOrientation(mine, other), reference))
            << "as laid down by orientation " << other;
      }
    }
  }
}

TEST(GenerateThumbTest, RawFilesUseTheirCompanionOrTheirPreview) {
  TempCache cache;
  TempFolder dir;
  testsupport::dng::Options jpegPreview;
  jpegPreview.width = 320;
  jpegPreview.height = 240;
  jpegPreview.previewWidth = 160;
  jpegPreview.previewHeight = 120;
  ASSERT_TRUE(testsupport::dng::write(dir.file("pair.dng"), jpegPreview));
  // The companion is found despite the upper-case extension, and wins over the DNG's own preview.
  // Its 100 x 200 becomes 256 x 512.
  writeFile(dir.file("pair.JPG"), solidJPEG(100, 200, 220, 20, 20));
  ASSERT_TRUE(testsupport::dng::write(dir.file("alone.dng"), jpegPreview));

  testing::Image fromCompanion = decode(makeThumb(cache, dir.file("pair.dng")));
  EXPECT_EQ(fromCompanion.width, 256);
  EXPECT_EQ(fromCompanion.height, 512);
  testing::Image fromPreview = decode(makeThumb(cache, dir.file("alone.dng")));
  EXPECT_EQ(fromPreview.width, 256);
  // Without a companion the 160 x 120 embedded preview is enlarged to 256 wide.
  EXPECT_EQ(fromPreview.height, 192);
}

// Every RAW extension takes the RAW path: the embedded preview, as LibRaw
// finds it by the content (a DNG here, under each format's name).
TEST(GenerateThumbTest, EveryRawExtensionGivesAThumbnailFromItsPreview) {
  TempCache cache;
  TempFolder dir;
  testsupport::dng::Options options;
  options.width = 320;
  options.height = 240;
  for (std::string_view ext : fileutil::rawExtensions) {
    SCOPED_TRACE(ext);
    // An upper-cased extension checks that the RAW test ignores case. Every file is the same DNG
    // content, so only the name differs.
    std::string name = "IMG_1" + ascii::toUpper(ext);
    ASSERT_TRUE(testsupport::dng::write(dir.file(name), options));
    testing::Image thumb = decode(makeThumb(cache, dir.file(name)));
    EXPECT_EQ(thumb.width, 256);
    EXPECT_EQ(thumb.height, 192);
  }
}

// Real cameras' RAW headers with their image data stripped: a thumbnail or
// a clean error, never a crash, never a half-written cache file.
TEST(GenerateThumbTest, CameraHeaderRawFilesGiveAThumbnailOrACleanError) {
  const std::filesystem::path corpus = testsupport::samplesDir() / "camera-headers";
  // The corpus must exist, so its absence fails instead of skipping.
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  TempCache cache;
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    if (!fileutil::IsRAW(e.path().string())) continue;
    SCOPED_TRACE(e.path().string());
    ++seen;
    auto cachePath = thumbCachePath(e.path().string());
    ASSERT_TRUE(cachePath.has_value());
    // Either the thumbnail decodes, or the error has text and no cache file was written.
    if (auto r = generateThumb(e.path().string(), *cachePath)) {
      EXPECT_GT(decode(readFile(*cachePath)).width, 0);
    } else {
      EXPECT_FALSE(r.error().message().empty());
      EXPECT_FALSE(std::filesystem::exists(*cachePath));
    }
  }
  // At least three RAW files must be seen, so an emptied corpus does not pass unchecked.
  EXPECT_GE(seen, 3);
  // No temporary file is left behind: thumbnails and their sharpness records only.
  for (const auto& f : cache.files()) EXPECT_TRUE(f.ends_with(".jpg") || f.ends_with(".facts")) << f;
}

TEST(GenerateThumbTest, AFrameHeaderClaimingMorePixelsThanAnyCameraMakesIsRefused) {
  // 65500 x 65500 in a few hundred bytes: decoding it would take seconds and
  // a quarter of a gigabyte even at an eighth of the size.
  std::string jpeg = testsupport::tinyJPEG();
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // In the SOF0 segment, after the 2-byte marker, 2-byte length and 1-byte precision, the height
  // sits at +5 and the width at +7, each big-endian 16 bits. The comma writes both bytes of each
  // field.
  for (std::size_t at : {sof + 5, sof + 7}) jpeg[at] = '\xFF', jpeg[at + 1] = '\xDC';
  TempCache cache;
  TempFolder dir;
  writeFile(dir.file("huge.jpg"), jpeg);
  auto cachePath = thumbCachePath(dir.file("huge.jpg"));
  ASSERT_TRUE(cachePath);
  auto r = generateThumb(dir.file("huge.jpg"), *cachePath);
  ASSERT_FALSE(r);
  // The size check rejects the frame from its header, before any pixel is decoded.
  EXPECT_EQ(r.error().message(), "jpeg: image too large");
}

TEST(GenerateThumbTest, FailuresLeaveNothingBehind) {
  TempCache cache;
  TempFolder dir;
  testsupport::dng::Options bitmap;
  bitmap.width = 320;
  bitmap.height = 240;
  bitmap.preview = testsupport::dng::Preview::Bitmap;
  ASSERT_TRUE(testsupport::dng::write(dir.file("bitmap.dng"), bitmap));
  testsupport::dng::Options good = bitmap;
  good.preview = testsupport::dng::Preview::JPEG;
  // The NEF has a good JPEG preview, but its companion broken.jpg wins, so the failure is the
  // companion's "jpeg: " error. It does not fall back to the NEF's preview.
  ASSERT_TRUE(testsupport::dng::write(dir.file("broken.nef"), good));
  writeFile(dir.file("broken.jpg"), "not a JPEG at all");  // its companion, which wins
  writeFile(dir.file("text.jpg"), "hello");
  // The first 100 bytes of a real JPEG: a valid start with the data cut off.
  writeFile(dir.file("cut.jpg"), solidJPEG(640, 480, 1, 2, 3).substr(0, 100));
  writeFile(dir.file("picture.png"), "\x89PNG\r\n\x1a\n");
  // A directory with an image name gets past the extension test and fails at the read.
  ASSERT_EQ(::mkdir(dir.file("folder.jpg").c_str(), 0755), 0);

  struct Case {
    const char* name;
    std::string prefix;  // of the error text
  } cases[] = {
      {"bitmap.dng", "extract RAW preview: extract embedded RAW preview from \"" + dir.file("bitmap.dng") +
                         "\": embedded preview is a 8-bit bitmap"},
      {"broken.nef", "jpeg: "},
      {"text.jpg", "jpeg: "},
      {"cut.jpg", "jpeg: "},
      {"picture.png", ""},  // the PNG decoder's own text
      {"folder.jpg", "read " + dir.file("folder.jpg") + ": is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.file(c.name);
    auto cachePath = thumbCachePath(source);
    ASSERT_TRUE(cachePath.has_value());
    auto r = generateThumb(source, *cachePath);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message().starts_with(c.prefix)) << r.error().message();
  }
  // No case leaves a thumbnail, a temporary or a facts file in the cache.
  EXPECT_EQ(cache.files(), std::vector<std::string>{});
}

TEST(GenerateThumbTest, EverySampleJPEGGivesAThumbnailOrACleanError) {
  TempCache cache;
  int made = 0, failed = 0;
  std::vector<std::filesystem::directory_entry> entries;
  for (const auto& root : testsupport::sampleRoots()) {
    // All entries are collected before any is handled.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) entries.push_back(e);
  }
  for (const auto& e : entries) {
    std::string ext = e.path().extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Extensions are compared lower-cased, so .JPG and .JPEG count too.
    if (!e.is_regular_file() || (ext != ".jpg" && ext != ".jpeg")) continue;
    SCOPED_TRACE(e.path().string());
    auto cachePath = thumbCachePath(e.path().string());
    ASSERT_TRUE(cachePath.has_value());
    if (auto r = generateThumb(e.path().string(), *cachePath)) {
      testing::Image img = decode(readFile(*cachePath));
      // Turned thumbnails are 256 tall, unturned ones 256 wide. Small EXIF thumbnails kept as they
      // are can be narrower than 256.
      EXPECT_TRUE(img.width == 256 || img.height == 256 || (img.width <= 256 && img.width > 0))
          << img.width << "x" << img.height;
      ++made;
    } else {
      EXPECT_FALSE(r.error().message().empty());
      EXPECT_FALSE(std::filesystem::exists(*cachePath));
      ++failed;
    }
  }
  EXPECT_GT(made, 0);
  for (const auto& f : cache.files())
    EXPECT_TRUE((f.ends_with(".jpg") && !f.ends_with(".src.jpg")) || f.ends_with(".facts")) << f;
  std::printf("samples: %d thumbnails, %d clean errors\n", made, failed);
}

}  // namespace
}  // namespace brivanto::thumbs
