// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/bindings.h"
#include "fakes.h"
#include "testsupport/temp_folder.h"
#include "tz.h"

namespace brivanto::app {
namespace {

using namespace std::chrono;
using testsupport::TempFolder;
using testsupport::writeFile;

// Sets both the access and modification times to `when`, with zero nanoseconds. Flag 0 makes
// utimensat follow a link to its target.
void setModified(const std::string& path, sys_seconds when) {
  timespec times[2] = {{when.time_since_epoch().count(), 0}, {when.time_since_epoch().count(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Builds a UTC instant from a calendar day plus hours and minutes.
sys_seconds utc(year_month_day d, hours h, minutes m = 0min) {
  return sys_days(d) + h + m;
}

TEST(DateGroups, ByLocalDayNewestFirstUndatedLast) {
  // Grouping uses the local day, so the zone is fixed three hours east for this test.
  brivanto::testing::ScopedTZ tz(brivanto::testing::kThreeHoursEast);
  auto app = testing::newTestApp();
  TempFolder dir;
  struct File {
    std::string name;
    sys_seconds modified;
  } files[] = {
      {"a.jpg", utc(2024y / 5 / 1, 9h)},
      {"b.CR2", utc(2023y / 12 / 31, 10h)},
      // The companion's own day does not count: the RAW file is the frame.
      {"b.JPG", utc(2024y / 5 / 1, 10h)},
      // 23:30 UTC is already the next day three hours east.
      {"c.jpg", utc(2024y / 4 / 30, 23h, 30min)},
      {"e.png", utc(2023y / 12 / 31, 20h, 59min)},
  };
  for (const auto& f : files) {
    writeFile(dir.file(f.name), "x");
    setModified(dir.file(f.name), f.modified);
  }
  // A link to nothing is listed, but its status cannot be read.
  std::filesystem::create_symlink(dir.file("nowhere.jpg"), dir.file("d.jpg"));

  // Every file in the folder is listed, including the dangling link d.jpg.
  auto groups = app->ScanDateGroups(dir.path());
  ASSERT_TRUE(groups);
  std::vector<std::tuple<std::string, int, std::vector<std::string>>> got;
  for (const auto& g : *groups) {
    std::vector<std::string> names;
    for (const auto& f : g.Files) {
      names.push_back(f.Name);
      EXPECT_EQ(f.Rating, 0);
      EXPECT_EQ(f.Label, "");
      // Only the RAW frame reports a companion. b.JPG is folded into b.CR2 and is not listed on
      // its own.
      EXPECT_EQ(f.HasCompanion, f.Name == "b.CR2");
      EXPECT_EQ(f.Path, dir.file(f.Name));
    }
    got.emplace_back(g.Date, g.Count, names);
  }
  using G = std::tuple<std::string, int, std::vector<std::string>>;
  // Groups run newest day first, and names are sorted within a group. e.png at 20:59 UTC is 23:59
  // local, so it stays on 2023-12-31. d.jpg, whose time cannot be read, goes into a last group
  // with an empty Date.
  EXPECT_EQ(got, (std::vector<G>{G{"2024-05-01", 2, {"a.jpg", "c.jpg"}},
                                 G{"2023-12-31", 2, {"b.CR2", "e.png"}}, G{"", 1, {"d.jpg"}}}));
}

TEST(DateGroups, OverTheBridge) {
  auto app = testing::newTestApp();
  TempFolder dir;
  // An empty folder gives an empty result array through the bridge, not null.
  EXPECT_EQ(callBound(*app, "ScanDateGroups", nlohmann::json::array({dir.path()}).dump()).body,
            R"({"result":[]})");

  // With the zone at UTC, noon UTC falls on the same calendar day.
  brivanto::testing::ScopedTZ tz("UTC0");
  for (const char* name : {"x.jpg", "y.NEF", "y.jpeg", "z.heic"}) {
    writeFile(dir.file(name), "x");
    setModified(dir.file(name), utc(2024y / 5 / 1, 12h));
  }
  // y.jpeg is folded into y.NEF as its companion, so the group counts 3 frames, not 4.
  EXPECT_EQ(callBound(*app, "ScanDateGroups", nlohmann::json::array({dir.path()}).dump()).body,
            R"({"result":[{"Date":"2024-05-01","Count":3,"Files":[)"
            R"({"Path":")" +
                dir.file("x.jpg") +
                R"(","Name":"x.jpg","Rating":0,"Label":"","HasCompanion":false},)"
                R"({"Path":")" +
                dir.file("y.NEF") +
                R"(","Name":"y.NEF","Rating":0,"Label":"","HasCompanion":true},)"
                R"({"Path":")" +
                dir.file("z.heic") + R"(","Name":"z.heic","Rating":0,"Label":"","HasCompanion":false}]}]})");

  auto missing = callBound(*app, "ScanDateGroups", nlohmann::json::array({dir.file("nope")}).dump());
  EXPECT_EQ(missing.status, CallStatus::Failed);
  // A folder that cannot be opened fails the call, and the error text becomes the body.
  EXPECT_EQ(missing.body, R"({"error":"open )" + dir.file("nope") + R"(: no such file or directory"})");
}

}  // namespace
}  // namespace brivanto::app
