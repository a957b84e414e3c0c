// SPDX-License-Identifier: GPL-3.0-or-later
// GetFrameFacts answers from the cache and measures the rest in the
// background, announcing them as "frames:facts".
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "fakes.h"
#include "testsupport/exif_fixture.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"

namespace brivanto::app {
namespace {

using testing::FakeShell;
using testing::TempConfig;

// The facts announced so far, by path.
std::map<std::string, nlohmann::json> announced(FakeShell& shell) {
  // The lock is held while reading, because background work appends events.
  std::map<std::string, nlohmann::json> out;
  std::lock_guard lock(shell.mu);
  for (const auto& e : shell.events) {
    if (!e.starts_with("frames:facts ")) continue;
    // 13 is the length of the "frames:facts " prefix.
    const auto data = nlohmann::json::parse(e.substr(13));
    // The data's first element is the list of facts. A later event for the same path replaces the
    // earlier one.
    for (const auto& fact : data[0]) out[fact["Path"]] = fact;
  }
  return out;
}

TEST(FrameFactsTest, MissingFactsArriveAsAnEventAndAreCachedAfterwards) {
  TempConfig config;
  ::setenv("XDG_CACHE_HOME", (config.dir + "/cache").c_str(), 1);
  testsupport::TempFolder dir;
  const std::string dated = dir.file("a.jpg");
  const std::string plain = dir.file("b.jpg");
  // The sub-second value "5" means half a second, which gives 500 as Captured modulo 1000 below.
  testsupport::writeFile(dated, testsupport::jpegWithExif({
                                    {"Exif.Photo.DateTimeOriginal", "Ascii", "2024:05:06 07:08:09"},
                                    {"Exif.Photo.SubSecTimeOriginal", "Ascii", "5"},
                                }));
  // Without EXIF, the frame is announced with a null capture time and a score of 0.
  testsupport::writeFile(plain, testsupport::tinyJPEG(64, 48));

  auto app = testing::newTestApp();
  FakeShell shell;
  app->startup(shell, Context::background());

  // Nothing is cached yet, so the call returns at once with both frames not ready.
  const auto first = app->GetFrameFacts({dated, plain});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].Path, dated);
  EXPECT_FALSE(first[0].Ready);
  EXPECT_FALSE(first[1].Ready);

  // Polls for up to 60 seconds so that slow background measuring does not fail the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (announced(shell).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // poll interval
  }
  auto events = announced(shell);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[dated]["Ready"], true);
  EXPECT_EQ(events[plain]["Score"], 0);
  EXPECT_TRUE(events[plain]["Captured"].is_null());
  ASSERT_TRUE(events[dated]["Captured"].is_number_integer());
  EXPECT_EQ(events[dated]["Captured"].get<std::int64_t>() % 1000, 500);

  // Now from the cache, with what was announced.
  const auto second = app->GetFrameFacts({plain, dated});
  ASSERT_EQ(second.size(), 2u);
  EXPECT_TRUE(second[0].Ready && second[1].Ready);
  EXPECT_EQ(second[1].Captured, events[dated]["Captured"].get<std::int64_t>());
  EXPECT_EQ(second[0].Score, 0.0);
  // The app is destroyed while XDG_CACHE_HOME still points at the temporary cache, and before
  // TempConfig deletes that folder.
  app.reset();
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace brivanto::app
