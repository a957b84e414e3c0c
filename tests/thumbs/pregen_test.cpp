// SPDX-License-Identifier: GPL-3.0-or-later
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/frame_facts.h"
#include "core/thumbs/generate.h"
#include "core/thumbs/handle_thumb.h"
#include "core/thumbs/pregen.h"
#include "thumb_test_util.h"

namespace brivanto::thumbs {
namespace {

using testing::solidJPEG;
using testing::TempCache;
using testsupport::TempFolder;
using testsupport::writeFile;

TEST(HandleThumbTest, ConcurrentRequestsForOnePhotoShareOneGeneration) {
  TempCache cache;
  TempFolder dir;
  const std::string photo = dir.file("one.jpg");
  writeFile(photo, solidJPEG(1200, 800, 10, 200, 10));

  const long long before = generationCounts().started;
  std::vector<std::thread> threads;
  // Every slot starts as a failure, so a thread that never stored its result would show up below.
  std::vector<Result<std::string>> results(16, fail("not run"));
  for (std::size_t i = 0; i < results.size(); ++i) {
    // i is captured by value; each thread writes only its own slot, so the vector needs no lock.
    threads.emplace_back([&, i] { results[i] = handleThumb(photo); });
  }
  for (auto& t : threads) t.join();
  // Sixteen simultaneous requests for one photo start exactly one generation, and all of them get
  // its path.
  EXPECT_EQ(generationCounts().started - before, 1);
  for (const auto& r : results) {
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, *thumbCachePath(photo));
  }
  // Cached now: answered without a generation.
  EXPECT_TRUE(handleThumb(photo).has_value());
  // The thumbnail is cached, so pre-generating it again starts nothing.
  preGenerateOne(photo);
  EXPECT_EQ(generationCounts().started - before, 1);

  auto missing = handleThumb(dir.file("gone.jpg"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().isNotExist());
}

TEST(PreGenerateTest, ManyPathsReturnAtOnceAndAllEndInTheCache) {
  TempCache cache;
  TempFolder dir;
  const std::string jpeg = solidJPEG(300, 200, 200, 10, 10);
  std::vector<std::string> paths;
  // 480 photos, 18 repeats, one missing path and one text file make exactly 500 paths.
  for (int i = 0; i < 480; ++i) {
    paths.push_back(dir.file("p" + std::to_string(i) + ".jpg"));
    writeFile(paths.back(), jpeg);
  }
  // Listed twice, missing, and not an image: each handled without a trace.
  for (int i = 0; i < 18; ++i) paths.push_back(paths[static_cast<std::size_t>(i)]);
  paths.push_back(dir.file("missing.jpg"));
  writeFile(dir.file("notes.jpg"), "not a picture");
  paths.push_back(dir.file("notes.jpg"));
  ASSERT_EQ(paths.size(), 500u);

  app::App app;
  // The peak is reset so it measures only this run's concurrency.
  resetGenerationPeak();
  const long long before = generationCounts().started;
  app.PreGenerateThumbs(paths);
  // It returned before the work was done (500 decodes cannot have run yet).
  EXPECT_LT(generationCounts().started - before, 481);
  waitForPreGeneration();

  // The 18 repeats and the missing file start no generation. The text file starts one, which then
  // fails.
  EXPECT_EQ(generationCounts().started - before, 481);  // 480 photos and the text file
  // The number of generations running at once never exceeded kGenerationSlots.
  EXPECT_LE(generationCounts().peak, kGenerationSlots);
  EXPECT_GE(generationCounts().peak, 1);
  std::set<std::string> files;
  for (const auto& f : cache.files()) files.insert(f);
  // Each thumbnail with its sharpness record beside it.
  EXPECT_EQ(files.size(), 2 * 480u);
  for (int i = 0; i < 480; ++i) {
    EXPECT_TRUE(files.contains(*thumbCachePath(paths[static_cast<std::size_t>(i)])));
    EXPECT_TRUE(files.contains(*factsCachePath(paths[static_cast<std::size_t>(i)])));
  }
  EXPECT_FALSE(files.contains(*thumbCachePath(dir.file("notes.jpg"))));

  // An empty list must return, and the wait must end, without starting anything.
  app.PreGenerateThumbs({});  // nothing to do
  waitForPreGeneration();
}

}  // namespace
}  // namespace brivanto::thumbs
