#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

TEST(BindingsTest, EveryMethodOfTheContractIsBound) {
  for (const char* name : {"GetCopyXMP",           "GetShowAfterExport", "GetAutoAdvanceAfterImageChange",
                           "SetCopyXMP",           "SetShowAfterExport", "SetAutoAdvanceAfterImageChange",
                           "SetExportMenuEnabled", "OpenFolderDialog",   "OpenExportDialog",
                           "RevealFile",           "ReadFile",           "GetShellInfo",
                           "AnswerFolderDialog",   "ListFolders",        "CreateFolder",
                           "PreGenerateThumbs",    "ListFiles",          "ListFilesForSelection",
                           "ScanDateGroups",       "GetImageMetadata",   "ExportFiles",
                           "SaveImageRating",      "SaveImageLabel",     "GetImageRating",
                           "GetImageLabel"}) {
    EXPECT_TRUE(isBoundMethod(name)) << name;
  }
}

}  // namespace
}  // namespace brivanto::app
