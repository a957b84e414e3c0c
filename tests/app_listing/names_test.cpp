// SPDX-License-Identifier: GPL-3.0-or-later
// File names in any encoding and of any legal length travel from the listing
// through the page's JSON and back to the files, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/bindings.h"
#include "fakes.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"

namespace brivanto::app {
namespace {

using nlohmann::json;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

json call(App& app, const std::string& method, const json& args) {
  CallReply r = callBound(app, method, args.dump());
  EXPECT_EQ(r.status, CallStatus::Ok) << method << " " << r.body;
  auto body = json::parse(r.body);
  EXPECT_FALSE(body.contains("error")) << method << " " << r.body;
  return body["result"];
}

struct Name {
  const char* title;
  std::string stem;   // the bytes on disk
  std::string shown;  // what the page shows
};

TEST(Names, EveryEncodingAndLengthListsRatesAndExports) {
  const std::string longStem(246, 'L');
  const Name names[] = {
      {"Windows-1251", "\xCE\xF2\xEF\xF3\xF1\xEA", "Отпуск"},
      {"KOI8-R", "\xEF\xD4\xD0\xD5\xD3\xCB", "Отпуск"},
      {"not UTF-8 at all", "bad\x01\xFF\xFE", "bad\x01\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"250 bytes", longStem, longStem},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.title);
    testing::TempConfig config;
    auto app = testing::newTestApp();
    testing::FakeShell shell;
    app->startup(shell, Context::background());
    TempFolder src, out;
    const std::string jpeg = n.stem + ".jpg", raw = n.stem + ".CR2";
    writeFile(src.file(jpeg), testsupport::tinyJPEG());
    writeFile(src.file(raw), "raw bytes");
    writeFile(src.file("plain.jpg"), testsupport::tinyJPEG());

    // Listed under a readable name, with a path that names the file exactly.
    json files = call(*app, "ListFiles", json::array({src.path()}));
    ASSERT_EQ(files.size(), 2u) << files.dump();
    // Byte order puts the odd names on either side of "plain.jpg".
    const bool oddFirst = files[1]["Name"] == "plain.jpg";
    const json& frame = files[oddFirst ? 0 : 1];
    const json& plain = files[oddFirst ? 1 : 0];
    EXPECT_EQ(frame["Name"], n.shown + ".CR2");
    EXPECT_TRUE(frame["HasCompanion"].get<bool>());
    const json path = frame["Path"];

    // A mark lands in the frame's sidecar and its companion's.
    call(*app, "SaveImageRating", json::array({path, 4}));
    ASSERT_TRUE(fileExists(src.file(n.stem + ".xmp")));
    EXPECT_NE(readFile(src.file(n.stem + ".xmp")).find("xmp:Rating>4<"), std::string::npos)
        << readFile(src.file(n.stem + ".xmp"));

    // Export copies the very files, and does not stop at this frame.
    call(*app, "ExportFiles", json::array({json::array({path, plain["Path"]}), out.path(), true}));
    EXPECT_EQ(readFile(out.file(raw)), "raw bytes");
    EXPECT_EQ(readFile(out.file(jpeg)), testsupport::tinyJPEG());
    EXPECT_EQ(readFile(out.file(n.stem + ".xmp")), readFile(src.file(n.stem + ".xmp")));
    EXPECT_TRUE(fileExists(out.file("plain.jpg")));
    std::size_t copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) {
      EXPECT_NE(e.path().filename().string().front(), '.') << "temporary file left behind";
      ++copies;
    }
    EXPECT_EQ(copies, 4u);
  }
}

// An error about such a file names it readably and never by a temporary name.
TEST(Names, ErrorsNameTheRealFileReadably) {
  testing::TempConfig config;
  auto app = testing::newTestApp();
  testing::FakeShell shell;
  app->startup(shell, Context::background());
  TempFolder src, out;
  const std::string name = std::string(240, 'x') + "\xCE\xF2\xEF\xF3\xF1\xEA.jpg";
  writeFile(src.file(name), testsupport::tinyJPEG());
  json path = call(*app, "ListFiles", json::array({src.path()}))[0]["Path"];
  // A folder where the copy should go: the copy is made, the rename fails.
  std::filesystem::create_directory(out.file(name));
  CallReply r = callBound(*app, "ExportFiles", json::array({json::array({path}), out.path(), false}).dump());
  auto body = json::parse(r.body);
  ASSERT_TRUE(body.contains("error")) << r.body;
  const std::string shown = std::string(240, 'x') + "Отпуск.jpg";
  EXPECT_EQ(body["error"],
            "failed to copy " + shown + ": rename " + out.path() + "/" + shown + ": is a directory");
  std::size_t left = 0;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) left += e.path().filename() != name;
  EXPECT_EQ(left, 0u) << "temporary file left behind";
}

}  // namespace
}  // namespace brivanto::app
