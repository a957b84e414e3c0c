// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fakes.h"
#include "testsupport/temp_folder.h"

namespace brivanto::app {
namespace {

using testing::FakeShell;
using testsupport::TempFolder;

class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(FolderToOpenTest, PathsFromTheDesktop) {
  TempFolder dir;
  testsupport::writeFile(dir.file("Card 1/DSC_0001.NEF"), "x");
  std::filesystem::create_directories(dir.file("Card 1/sub"));
  std::filesystem::create_symlink(dir.file("Card 1"), dir.file("link"));
  WorkingFolder cwd(dir.path());
  struct Case {
    std::string given, expected;
  } cases[] = {
      {"", ""},
      {dir.file("Card 1"), dir.file("Card 1")},
      {dir.file("Card 1") + "/", dir.file("Card 1")},
      {dir.file("Card 1/sub/../"), dir.file("Card 1")},
      // A photograph stands for its folder.
      {dir.file("Card 1/DSC_0001.NEF"), dir.file("Card 1")},
      // Relative to the working folder, as a shell passes it.
      {"Card 1/./DSC_0001.NEF", dir.file("Card 1")},
      {".", dir.path()},
      // A link to a folder is opened under its own name.
      {"link", dir.file("link")},
      // Kept, so that opening it fails visibly.
      {"gone", dir.file("gone")},
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(folderToOpen(c.given), c.expected) << "given " << c.given;
}

TEST(StartFolderTest, TakenOnceAndDropsAnnounced) {
  testing::TempConfig config;
  TempFolder dir;
  testsupport::writeFile(dir.file("Ёлка \"1\"/a.jpg"), "x");
  auto app = testing::newTestApp();
  EXPECT_EQ(app->TakeStartFolder(), "");
  app->setStartFolder(dir.file("Ёлка \"1\"/a.jpg"));
  EXPECT_EQ(app->TakeStartFolder(), dir.file("Ёлка \"1\""));
  // A reloaded page does not open it again.
  EXPECT_EQ(app->TakeStartFolder(), "");

  FakeShell shell;
  app->openFolderFromDesktop(dir.path());  // no shell yet: dropped
  app->startup(shell, Context::background());
  app->openFolderFromDesktop(dir.file("Ёлка \"1\"/a.jpg"));
  app->openFolderFromDesktop("");
  EXPECT_EQ(shell.events, (std::vector<std::string>{"folder:open [\"" + dir.path() + "/Ёлка \\\"1\\\"\"]"}));
}

}  // namespace
}  // namespace brivanto::app
