// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/fakes.h"
#include "testsupport/temp_folder.h"

namespace brivanto::app {
namespace {

// Records the path and whether the context it was given had ended.
class RecordingFileManager : public desktop::FileManager {
 public:
  // Records each path, marking it when the context passed in had already ended. "/fails" returns
  // an error with a trailing newline, to show the message is passed on unchanged.
  Result<void> Reveal(const Context& ctx, const std::string& path) override {
    calls.push_back(path + (ctx.done() ? " (context ended)" : ""));
    if (path == "/fails") return fail("open: exit status 1: no application knows how to open it\n");
    return {};
  }
  std::vector<std::string> calls;
};

TEST(RevealFile, UsesTheApplicationContextAndPassesErrorsOn) {
  testing::TempConfig config;
  auto fm = std::make_unique<RecordingFileManager>();
  RecordingFileManager* seen = fm.get();
  App app(std::move(fm));
  // Before startup, reveal still works and the context it passes has not ended.
  ASSERT_TRUE(app.RevealFile("/photos/IMG 1.jpg"));

  testing::FakeShell shell;
  auto [ctx, cancel] = Context::withCancel(Context::background());
  // After startup, the app passes the context it was started with. Cancelling that context shows
  // up in the second recorded call.
  app.startup(shell, ctx);
  cancel();
  auto r = app.RevealFile("/fails");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "open: exit status 1: no application knows how to open it\n");
  EXPECT_EQ(seen->calls, (std::vector<std::string>{"/photos/IMG 1.jpg", "/fails (context ended)"}));
}

// Contents come back byte for byte, including NUL and 0xFF, and an empty file gives an empty
// string. A missing file gives "open <path>: " plus the system's error text.
TEST(ReadFile, WholeFileOrTheSystemError) {
  testsupport::TempFolder dir;
  App app(std::make_unique<RecordingFileManager>());
  testsupport::writeFile(dir.file("empty"), "");
  testsupport::writeFile(dir.file("bytes"), std::string("\0\xFFxyz", 5));
  EXPECT_EQ(*app.ReadFile(dir.file("empty")), "");
  EXPECT_EQ(*app.ReadFile(dir.file("bytes")), std::string("\0\xFFxyz", 5));
  auto missing = app.ReadFile(dir.file("none"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + dir.file("none") + ": no such file or directory");
}

}  // namespace
}  // namespace brivanto::app
