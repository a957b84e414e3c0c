// SPDX-License-Identifier: GPL-3.0-or-later
// GetRawHistogram over the bridge: the record's shape, and what it refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/bindings.h"
#include "fakes.h"
#include "testsupport/dng_writer.h"
#include "testsupport/temp_folder.h"

namespace brivanto::app {
namespace {

using testsupport::TempFolder;

// Sends the path and a literal true as the two arguments to GetRawHistogram and parses the reply.
nlohmann::json call(App& app, const std::string& path) {
  return nlohmann::json::parse(callBound(app, "GetRawHistogram", nlohmann::json::array({path, true}).dump()).body);
}

TEST(RawHistogramCall, CountsTheSensorDataPerChannel) {
  auto app = testing::newTestApp();
  TempFolder dir;
  namespace dng = testsupport::dng;
  // With 40×30 samples, each of the four CFA positions gets 1200 / 4 = 300 samples, which is the
  // Total every channel must report.
  dng::Options o;
  o.width = 40;
  o.height = 30;
  o.preview = dng::Preview::None;
  o.blackLevels = {64};
  o.whiteLevel = 4095;
  // Even rows at the white level, odd rows at the black level.
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x) o.samples.push_back(y % 2 == 0 ? 4095 : 64);
  ASSERT_TRUE(dng::write(dir.file("a.dng"), o).has_value());

  auto answer = call(*app, dir.file("a.dng"));
  ASSERT_TRUE(answer.contains("result")) << answer.dump();
  const auto& h = answer["result"];
  EXPECT_EQ(h["White"], 4095);
  EXPECT_EQ(h["Width"], 40);
  EXPECT_EQ(h["Height"], 30);
  // Channels arrive in the order R, G1, G2, B.
  ASSERT_EQ(h["Channels"].size(), 4u);
  // RGGB: R and G1 sit on even rows (clipped), G2 and B on odd ones (crushed).
  const std::vector<std::tuple<std::string, int, int, std::size_t>> want = {
      {"R", 300, 0, 255}, {"G1", 300, 0, 255}, {"G2", 0, 300, 0}, {"B", 0, 300, 0}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [name, high, low, bin] = want[i];
    const auto& c = h["Channels"][i];
    SCOPED_TRACE(name);
    EXPECT_EQ(c["Name"], name);
    EXPECT_EQ(c["Black"], 64);
    EXPECT_EQ(c["Total"], 300);
    EXPECT_EQ(c["ClippedHigh"], high);
    EXPECT_EQ(c["ClippedLow"], low);
    ASSERT_EQ(c["Counts"].size(), 256u);
    EXPECT_EQ(c["Counts"][bin], 300);
  }
}

TEST(RawHistogramCall, RefusesWhatIsNotARawFile) {
  auto app = testing::newTestApp();
  TempFolder dir;
  // gone.dng is never written, so it covers a missing file. a.jpg exists but holds text. Both
  // errors must name the file.
  for (const std::string name : {"a.jpg", "gone.dng"}) {
    SCOPED_TRACE(name);
    if (name == "a.jpg") testsupport::writeFile(dir.file(name), "not a photo");
    auto answer = call(*app, dir.file(name));
    ASSERT_TRUE(answer.contains("error")) << answer.dump();
    EXPECT_NE(answer["error"].get<std::string>().find(name), std::string::npos) << answer.dump();
  }
}

}  // namespace
}  // namespace brivanto::app
