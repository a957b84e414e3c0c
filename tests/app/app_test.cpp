// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/user_dirs.h"
#include "fakes.h"

namespace brivanto::app {
namespace {

using testing::FakeShell;
using testing::TempConfig;

// The item starts disabled, so a false after startup matches it and must not ask for a redraw.
// Only real changes count: false to true gives 1 refresh, then true to false gives 2.
TEST(ExportMenuTest, RefreshesTheMenuOnlyOnAChange) {
  TempConfig config;
  auto app = testing::newTestApp();
  FakeShell shell;
  app::MenuItem item;
  item.disabled = true;
  // The enable is dropped because no item is set yet, which is why the item is still disabled
  // after startup.
  app->SetExportMenuEnabled(true);  // no item yet: nothing happens
  app->setExportMenuItem(&item);
  app->startup(shell, Context::background());

  app->SetExportMenuEnabled(false);  // already disabled
  EXPECT_EQ(shell.refreshes.load(), 0);
  app->exportFromMenu();  // disabled: nothing reaches the page
  EXPECT_TRUE(shell.events.empty());
  app->SetExportMenuEnabled(true);
  // The repeated call changes nothing, so the refresh count stays at 1.
  app->SetExportMenuEnabled(true);
  EXPECT_FALSE(item.disabled.load());
  EXPECT_EQ(shell.refreshes.load(), 1);
  app->exportFromMenu();
  // Opening a folder does not depend on the export item. Both events arrive in call order, each
  // with an empty JSON array as its data.
  app->openFolderFromMenu();
  EXPECT_EQ(shell.events, (std::vector<std::string>{"menu:export []", "menu:open-folder []"}));
  app->SetExportMenuEnabled(false);
  EXPECT_TRUE(item.disabled.load());
  EXPECT_EQ(shell.refreshes.load(), 2);
}

// The four defaults are an existing folder, an empty value, a deleted folder and a plain file.
// Only the existing folder is kept as the start; the others fall back to the home folder that
// TempConfig puts in $HOME.
TEST(FolderDialogTest, TitlesOptionsAndStartFolder) {
  TempConfig config;
  std::string home = config.dir + "/home";
  std::string existing = config.dir + "/photos";
  std::filesystem::create_directories(existing);
  std::string file = config.dir + "/file.jpg";
  // The file gives a path that exists but is not a folder, which is a different case from the
  // deleted one.
  FILE* f = std::fopen(file.c_str(), "w");
  std::fclose(f);

  auto app = testing::newTestApp();
  FakeShell shell;
  app->startup(shell, Context::background());

  struct Case {
    std::string defaultDirectory, expectedStart;
  } cases[] = {{existing, existing}, {"", home}, {config.dir + "/deleted", home}, {file, home}};
  for (const auto& c : cases) {
    shell.dialogs.clear();
    // FakeShell answers with an empty string by default, so each call returns "" and records the
    // options it was given.
    ASSERT_EQ(*app->OpenFolderDialog({c.defaultDirectory}), "");
    ASSERT_EQ(*app->OpenExportDialog({c.defaultDirectory}), "");
    ASSERT_EQ(shell.dialogs.size(), 2u);
    EXPECT_EQ(shell.dialogs[0].defaultDirectory, c.expectedStart) << c.defaultDirectory;
    EXPECT_EQ(shell.dialogs[1].defaultDirectory, c.expectedStart) << c.defaultDirectory;
  }
  // dialogs now holds the last case's two requests in call order: the open request first, then the
  // export request.
  const auto& open = shell.dialogs[0];
  EXPECT_EQ(open.title, "Выберите папку с фотографиями");
  EXPECT_FALSE(open.canCreateFolders);
  EXPECT_TRUE(open.resolvesAliases);
  EXPECT_FALSE(open.showHiddenFiles);
  EXPECT_FALSE(open.treatPackagesAsFolders);
  const auto& exp = shell.dialogs[1];
  EXPECT_EQ(exp.title, "Выберите папку для экспорта");
  EXPECT_TRUE(exp.canCreateFolders);
  EXPECT_FALSE(exp.resolvesAliases);
  EXPECT_FALSE(exp.showHiddenFiles);

  // The chosen folder comes back; a shell error is passed on unchanged.
  shell.answer = existing;
  EXPECT_EQ(*app->OpenFolderDialog({""}), existing);
  shell.answer = fail("dialog broke");
  EXPECT_EQ(app->OpenExportDialog({""}).error().message(), "dialog broke");
}

// The expected values show the parsing rules: $HOME is replaced with the given home, a trailing
// slash is dropped, a backslash escape is undone, spaces around "=" and a trailing CR are allowed,
// and an unquoted value or one that is not absolute gives "".
TEST(UserDirsTest, PicturesFolderFromTheDesktopsList) {
  struct Case {
    const char* contents;
    const char* expected;
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Изображения\"\n",
       "/home/u/Изображения"},
      {"XDG_PICTURES_DIR=\"/srv/photos/\"", "/srv/photos"},
      {"  XDG_PICTURES_DIR = \"$HOME/My\\ Photos\"  \r\n", "/home/u/My Photos"},
      // The last line for the key wins, as the shell that sources it sees it.
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/u/b"},
      // The home folder itself means the desktop has none.
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
      // Forms the format does not allow.
      {"XDG_PICTURES_DIR=$HOME/Pictures\n", ""},
      {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},
      {"XDG_PICTURES_DIR=\"${HOME}/Pictures\"\n", ""},
      {"#XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""},
      {"XDG_PICTURES_DIRS=\"$HOME/Pictures\"\n", ""},
      {"", ""},
  };
  // The contents are printed so that a failure names its case.
  for (const auto& c : cases) {
    EXPECT_EQ(userDirFromConfig(c.contents, "XDG_PICTURES_DIR", "/home/u"), c.expected) << c.contents;
  }
}

TEST(FolderDialogTest, ExportStartsInTheLastDestinationElsePictures) {
  TempConfig config;
  std::string home = config.dir + "/home";
  std::string pictures = home + "/Фото";
  std::string last = config.dir + "/last";
  std::filesystem::create_directories(last);
  auto app = testing::newTestApp();
  FakeShell shell;
  app->startup(shell, Context::background());
  auto exportStart = [&](const std::string& defaultDirectory) {
    shell.dialogs.clear();
    EXPECT_EQ(*app->OpenExportDialog({defaultDirectory}), "");
    return shell.dialogs.at(0).defaultDirectory;
  };
  auto folderStart = [&] {
    shell.dialogs.clear();
    EXPECT_EQ(*app->OpenFolderDialog({""}), "");
    return shell.dialogs.at(0).defaultDirectory;
  };

  // No list of user folders yet: home.
  EXPECT_EQ(exportStart(""), home);
  // TempConfig points XDG_CONFIG_HOME at config.dir + "/config". The list is written after
  // startup, yet the next dialog sees it.
  std::filesystem::create_directories(config.dir + "/config");
  FILE* f = std::fopen((config.dir + "/config/user-dirs.dirs").c_str(), "w");
  std::fputs("XDG_PICTURES_DIR=\"$HOME/Фото\"\n", f);
  std::fclose(f);
  // Named but missing: still home.
  EXPECT_EQ(exportStart(""), home);
  // Creating the folder changes the result while the list stays the same, so the pictures folder
  // must exist before it is used.
  std::filesystem::create_directories(pictures);
  EXPECT_EQ(exportStart(""), pictures);
  EXPECT_EQ(exportStart(config.dir + "/deleted"), pictures);
  EXPECT_EQ(exportStart(last), last);
  // Opening a folder of photographs keeps starting at home.
  EXPECT_EQ(folderStart(), home);
}

// The starter thread waits until the dialog call has reported that it is waiting, and only then
// calls startup. This makes sure the call blocks until the shell arrives rather than failing.
TEST(FolderDialogTest, ACallBeforeStartupWaitsForTheShell) {
  TempConfig config;
  auto app = testing::newTestApp();
  std::atomic<int> waiting{0};
  app->setShellWaitObserver([&] { ++waiting; });
  app->emit("menu:open-folder");  // no shell yet: dropped
  FakeShell shell;
  shell.answer = std::string("/chosen");
  // Starts the shell once the dialog call is waiting for it.
  std::thread starter([&] {
    while (waiting == 0) std::this_thread::yield();
    app->startup(shell, Context::background());
  });
  // This blocks until the starter thread has called startup.
  auto r = app->OpenFolderDialog({""});
  starter.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "/chosen");
  // The menu event emitted before startup was not queued and replayed.
  EXPECT_TRUE(shell.events.empty());
}

}  // namespace
}  // namespace brivanto::app
