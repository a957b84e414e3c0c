// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/thumbs/cache_paths.h"
#include "core/thumbs/large_preview.h"
#include "testsupport/dng_writer.h"
#include "thumb_test_util.h"

namespace brivanto::thumbs {
namespace {

using testing::TempCache;
using testsupport::TempFolder;
using testsupport::writeFile;

// Sets both the access and the modification time to a whole second with zero nanoseconds. The
// cache keys embed the modification seconds, so a fixed value makes the expected digests
// computable. On failure the ASSERT returns only from this helper, not from the calling test.
void setModified(const std::string& path, long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CachePathTest, KeyIsPathAndModificationTime) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  TempCache cache;
  TempFolder dir;
  // The space and percent sign in the name check that the path enters the key exactly as spelled,
  // with no escaping or normalising.
  const std::string photo = dir.file("a b%41.jpg");
  writeFile(photo, "x");
  setModified(photo, 1700000000);

  auto thumb = thumbCachePath(photo);
  ASSERT_TRUE(thumb.has_value());
  // Thumbnail key: MD5 hex of "thumb-v2_", the path, "_" and the modification seconds. The file
  // sits in a subfolder named by the digest's first two hex characters, so a digest starting "ab"
  // lands in thumbs/ab/.
  const std::string digest = md5Hex("thumb-v2_" + photo + "_1700000000");
  EXPECT_EQ(*thumb, cache.path() + "/brivanto/thumbs/" + digest.substr(0, 2) + "/" + digest + ".jpg");
  auto large = getRenderCachePath(photo);
  ASSERT_TRUE(large.has_value());
  // Large-preview key: MD5 of the path, "_", the seconds and "_large". It has no version prefix
  // and no subfolder, and sits directly under previews.
  EXPECT_EQ(*large, cache.path() + "/brivanto/previews/" + md5Hex(photo + "_1700000000_large") + ".jpg");

  // The same path spelled differently is another key; a touch makes a new one.
  EXPECT_NE(*thumbCachePath(dir.path() + "//a b%41.jpg"), *thumb);
  // One second later changes both keys, so an edited photo never reuses an old cached image.
  setModified(photo, 1700000001);
  EXPECT_NE(*thumbCachePath(photo), *thumb);
  EXPECT_NE(*getRenderCachePath(photo), *large);

  auto missing = thumbCachePath(dir.file("gone.jpg"));
  ASSERT_FALSE(missing.has_value());
  // A missing source fails with stat's error text naming the path, and isNotExist lets callers
  // tell it from other failures.
  EXPECT_EQ(missing.error().message(), "stat " + dir.file("gone.jpg") + ": no such file or directory");
  EXPECT_TRUE(missing.error().isNotExist());
}

TEST(CachePathTest, BaseFolderFallsBackFromXDGToHome) {
  // HOME is process-wide state that later tests rely on, so it is saved here and put back after
  // the loop.
  const char* home = std::getenv("HOME");
  std::string savedHome = home ? home : "";
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::string base;
  } cases[] = {
      {"/var/cache/me", "/home/me", "/var/cache/me"},
      {nullptr, "/home/me", "/home/me/.cache"},
      {"relative/dir", "/home/me", "/home/me/.cache"},
      {"", "/home/me/", "/home/me/.cache"},
  };
  // Cases 1-4 in order: an absolute XDG_CACHE_HOME is used as is. Unset, relative or empty falls
  // back to HOME plus "/.cache". A trailing slash on HOME is not doubled: "/home/me/" gives
  // "/home/me/.cache".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    if (c.xdg) {
      ::setenv("XDG_CACHE_HOME", c.xdg, 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(cacheBaseDir(), c.base);
  }
  ::setenv("HOME", savedHome.c_str(), 1);
  ::unsetenv("XDG_CACHE_HOME");
}

// Each test gets its own cache and source folder. The DNGs carry no embedded preview, so every
// preview must be developed from the sensor data.
class LargePreviewTest : public ::testing::Test {
 protected:
  std::string dng(const std::string& name, int width, int height) {
    testsupport::dng::Options o;
    o.width = width;
    o.height = height;
    o.preview = testsupport::dng::Preview::None;
    std::string p = dir.file(name);
    // EXPECT rather than ASSERT because the helper returns a value; a failed write surfaces later
    // as a render error.
    EXPECT_TRUE(testsupport::dng::write(p, o).has_value());
    return p;
  }
  TempCache cache;
  TempFolder dir;
};

TEST_F(LargePreviewTest, RendersOnceIntoTheCache) {
  const std::string raw = dng("wide.dng", 640, 480);
  auto cachePath = getRenderCachePath(raw);
  ASSERT_TRUE(cachePath.has_value());
  auto r = generateLargePreview(Context::background(), raw, *cachePath);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  testing::Image img = testing::decode(testsupport::readFile(*cachePath));
  // A 640 x 480 sensor develops at half size to 320 x 240.
  EXPECT_EQ(img.width, 320);  // half-size development, already within 2048
  EXPECT_EQ(img.height, 240);
  // Exactly one file in the cache: the preview itself, with no temporary left beside it.
  EXPECT_EQ(cache.files(), std::vector<std::string>{*cachePath});
}

TEST_F(LargePreviewTest, CancelledOrFailedRendersLeaveNoFile) {
  const std::string raw = dng("big.dng", 2000, 1500);
  auto [ctx, cancel] = Context::withCancel(Context::background());
  // The context is cancelled before the call, so the render must notice the cancellation rather
  // than time out.
  cancel();
  auto cachePath = getRenderCachePath(raw);
  ASSERT_TRUE(cachePath.has_value());
  auto r = generateLargePreview(ctx, raw, *cachePath);
  ASSERT_FALSE(r.has_value());
  // The cancellation survives wrapping: the error is still ErrCanceled under the "render preview
  // error: " prefix.
  EXPECT_TRUE(r.error().is(ErrCanceled)) << r.error().message();
  EXPECT_TRUE(r.error().message().starts_with("render preview error: ")) << r.error().message();

  const std::string junk = dir.file("junk.dng");
  // 4096 bytes of 'j' have no RAW structure, so the decoder fails. The message then names the
  // source path after the render prefix.
  writeFile(junk, std::string(4096, 'j'));
  auto junkPath = getRenderCachePath(junk);
  ASSERT_TRUE(junkPath.has_value());
  auto bad = generateLargePreview(Context::background(), junk, *junkPath);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(
      bad.error().message().starts_with("render preview error: render RAW preview from \"" + junk + "\": "))
      << bad.error().message();
  // Neither the cancelled nor the failed render leaves a file, partial or final, in the cache.
  EXPECT_EQ(cache.files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace brivanto::thumbs
