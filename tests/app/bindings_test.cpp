// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/bindings.h"
#include "fakes.h"

namespace brivanto::app {
namespace {

using testing::FakeShell;
using testing::TempConfig;

TEST(BindingsTest, CallsDecodeArgumentsAndEncodeResults) {
  TempConfig config;
  auto app = testing::newTestApp();
  FakeShell shell;
  app->startup(shell, Context::background());
  shell.answer = std::string("/photos/2024");

  struct Case {
    const char* method;
    const char* args;
    CallStatus status;
    std::string body;  // exact, or a prefix when it ends with '*'
  } cases[] = {
      {"GetCopyXMP", "[]", CallStatus::Ok, R"({"result":true})"},
      {"SetCopyXMP", "[false]", CallStatus::Ok, R"({"result":null})"},
      {"GetCopyXMP", "[]", CallStatus::Ok, R"({"result":false})"},
      {"SetCopyXMP", "[null]", CallStatus::Ok, R"({"result":null})"},  // null is false
      {"OpenFolderDialog", R"([{"defaultdirectory":"/x","Other":1}])", CallStatus::Ok,
       R"({"result":"/photos/2024"})"},
      {"OpenFolderDialog", "[null]", CallStatus::Ok, R"({"result":"/photos/2024"})"},
      {"GetShellInfo", "[]", CallStatus::Ok, R"({"result":{"NativeMenu":true,"NativeDialogs":true}})"},
      {"ReadFile", R"(["/no/such/file"])", CallStatus::Failed,
       R"({"error":"open /no/such/file: no such file or directory"})"},
      // Rejected before the method runs.
      {"NoSuchMethod", "[]", CallStatus::Rejected, R"({"error":"unknown method NoSuchMethod"})"},
      {"SetCopyXMP", "[]", CallStatus::Rejected, "*"},
      {"SetCopyXMP", "[true,true]", CallStatus::Rejected, "*"},
      {"SetCopyXMP", R"(["yes"])", CallStatus::Rejected, "*"},
      {"SetCopyXMP", "[1]", CallStatus::Rejected, "*"},
      {"OpenFolderDialog", R"(["/x"])", CallStatus::Rejected, "*"},
      {"OpenFolderDialog", R"([{"DefaultDirectory":5}])", CallStatus::Rejected, "*"},
      {"SetCopyXMP", R"({"0":true})", CallStatus::Rejected, "*"},
      {"SetCopyXMP", "[true", CallStatus::Rejected, "*"},
      {"SetCopyXMP", "", CallStatus::Rejected, "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.args);
    CallReply r = callBound(*app, c.method, c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.body.back() == '*') {
      auto j = nlohmann::json::parse(r.body);
      EXPECT_TRUE(j.contains("error") && j["error"].is_string() && !j["error"].get<std::string>().empty())
          << r.body;
    } else {
      EXPECT_EQ(r.body, c.body);
    }
  }
  // Rejected calls never reached the method.
  EXPECT_FALSE(app->GetCopyXMP());
}

TEST(BindingsTest, ReadFileIsBase64AndEmptyFileIsEmptyText) {
  TempConfig config;
  auto app = testing::newTestApp();
  std::string path = config.dir + "/bytes.bin";
  config.write("");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite("\x00\xff\x10hi", 1, 5, f);
  std::fclose(f);
  EXPECT_EQ(callBound(*app, "ReadFile", nlohmann::json::array({path}).dump()).body,
            R"({"result":"AP8QaGk="})");
  EXPECT_EQ(callBound(*app, "ReadFile", nlohmann::json::array({config.settingsFile()}).dump()).body,
            R"({"result":""})");
}

// The whole contract between page and backend, with the number of arguments
// each method takes. The methods not written yet are listed in one place;
// whoever binds one takes it off that list, which this test enforces.
TEST(BindingsTest, EveryMethodOfTheContractIsBoundWithItsArity) {
  const std::set<std::string> expectedMissing = {};
  const std::map<std::string, std::size_t> contract = {
      {"ExportFiles", 3},
      {"GetAutoAdvanceAfterImageChange", 0},
      {"GetCopyXMP", 0},
      {"GetFrameFacts", 1},
      {"GetImageLabel", 1},
      {"GetImageMetadata", 1},
      {"GetImageRating", 1},
      {"GetRawHistogram", 2},
      {"GetShowAfterExport", 0},
      {"ListFiles", 1},
      {"ListFilesForSelection", 1},
      {"OpenExportDialog", 1},
      {"OpenFolderDialog", 1},
      {"PreGenerateThumbs", 1},
      {"ReadFile", 1},
      {"RevealFile", 1},
      {"SaveImageLabel", 2},
      {"SaveImageRating", 2},
      {"ScanDateGroups", 1},
      {"SetAutoAdvanceAfterImageChange", 1},
      {"SetCopyXMP", 1},
      {"SetExportMenuEnabled", 1},
      {"SetShowAfterExport", 1},
      {"GetKeepZoomBetweenFrames", 0},
      {"SetKeepZoomBetweenFrames", 1},
      {"GetShowHistogram", 0},
      {"SetShowHistogram", 1},
      {"GetShowRawHistogram", 0},
      {"SetShowRawHistogram", 1},
      {"GetShowFrameScores", 0},
      {"SetShowFrameScores", 1},
      {"GetBurstGapMs", 0},
      {"SetBurstGapMs", 1},
      // The browser shell's own methods (no native menu or dialogs there).
      {"GetShellInfo", 0},
      {"AnswerFolderDialog", 2},
      {"ListFolders", 1},
      {"CreateFolder", 2},
      // A folder named on the command line, handed to the page once.
      {"TakeStartFolder", 0},
  };
  TempConfig config;
  auto app = testing::newTestApp();
  for (const auto& [name, arity] : contract) {
    SCOPED_TRACE(name);
    if (expectedMissing.contains(name)) {
      EXPECT_FALSE(isBoundMethod(name)) << "bound now: take it off expectedMissing";
      continue;
    }
    ASSERT_TRUE(isBoundMethod(name));
    // A call with too many arguments is refused before the method runs and
    // names the arity the table expects.
    CallReply r = callBound(*app, name, nlohmann::json(std::vector<int>(arity + 1, 0)).dump());
    EXPECT_EQ(r.status, CallStatus::Rejected);
    EXPECT_NE(r.body.find(" takes " + std::to_string(arity) + " argument"), std::string::npos) << r.body;
  }
  for (const std::string& name : boundMethodNames()) {
    EXPECT_TRUE(contract.contains(name)) << name << " is bound but not part of the contract";
  }
}

}  // namespace
}  // namespace brivanto::app
