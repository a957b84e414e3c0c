// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/browser/browser_shell.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "fake_event_hub.h"
#include "testsupport/temp_folder.h"

namespace brivanto::shell {
namespace {

using namespace std::chrono_literals;
using testing::FakeEventHub;
using testsupport::TempFolder;

app::FolderDialogOptions exportOptions(const std::string& dir) {
  app::FolderDialogOptions o;
  o.title = "Выберите папку для экспорта";
  o.defaultDirectory = dir;
  o.canCreateFolders = true;
  return o;
}

class BrowserShellTest : public ::testing::Test {
 protected:
  // One connected page is the default, so a dialog request is emitted at once.
  BrowserShellTest() { hub.setPages(1); }

  // Opens a dialog on a thread of its own, as a bound call would, and
  // returns the request the page received.
  nlohmann::json open(const app::FolderDialogOptions& o) {
    // chooseFolder blocks until it is answered, so it runs on another thread. The new event's data
    // is a one-element array holding the request object.
    std::size_t before = hub.events().size();
    pending = std::async(std::launch::async, [this, o] { return shell.chooseFolder(o); });
    EXPECT_TRUE(hub.waitForEvents(before + 1));
    auto ev = hub.events().back();
    EXPECT_EQ(ev.name, "dialog:choose-folder");
    auto data = nlohmann::json::parse(ev.data);
    EXPECT_TRUE(data.is_array() && data.size() == 1) << ev.data;
    return data.at(0);
  }

  Result<std::string> result() {
    // Waits up to ten seconds so a dialog that never returns fails the test instead of hanging it.
    EXPECT_EQ(pending.wait_for(10s), std::future_status::ready);
    return pending.get();
  }

  // Still blocked after 50 ms is taken to mean the dialog is still open.
  bool stillOpen() { return pending.wait_for(50ms) == std::future_status::timeout; }

  FakeEventHub hub;
  // The shell holds a reference to the hub, so the hub is declared first.
  BrowserShell shell{hub};
  TempFolder dir;
  // Declared last so it is destroyed first. Its destructor waits for the async chooseFolder while
  // the shell and hub still exist.
  std::future<Result<std::string>> pending;
};

TEST_F(BrowserShellTest, AnsweredDialogReturnsTheChosenFolder) {
  std::filesystem::create_directory(dir.path() + "/May");
  auto request = open(exportOptions(dir.path()));
  EXPECT_EQ(request, nlohmann::json({{"Id", request.at("Id").get<std::string>()},
                                     {"Title", "Выберите папку для экспорта"},
                                     {"DefaultDirectory", dir.path()},
                                     {"CanCreateFolders", true}}));
  std::string id = request.at("Id");

  // An unknown id is refused without touching the open dialog.
  EXPECT_EQ(shell.answerFolderDialog(id + "x", dir.path()).error().message(),
            "answer folder dialog: no open dialog \"" + id + "x\"");
  // A folder that does not exist is refused, and the dialog stays open for another answer.
  auto missing = shell.answerFolderDialog(id, dir.path() + "/June");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "answer folder dialog: stat " + dir.path() + "/June: no such file or directory");
  EXPECT_TRUE(stillOpen());

  // The answer is normalised, so "/./May/" comes back as "/May".
  ASSERT_TRUE(shell.answerFolderDialog(id, dir.path() + "/./May/"));
  auto chosen = result();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, dir.path() + "/May");
  // Answered once; a second answer finds no dialog.
  EXPECT_FALSE(shell.answerFolderDialog(id, ""));
}

TEST_F(BrowserShellTest, CancelledDialogReturnsEmpty) {
  std::string id = open(exportOptions(dir.path())).at("Id");
  // An empty answer cancels the dialog. chooseFolder then succeeds with an empty string rather
  // than an error.
  ASSERT_TRUE(shell.answerFolderDialog(id, ""));
  auto chosen = result();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "");
}

TEST_F(BrowserShellTest, DialogIsCancelledWhenItsPageGoesAway) {
  // The dialog is cancelled only when the page count drops to zero, not whenever any page leaves.
  hub.setPages(2);
  open(exportOptions(dir.path()));
  hub.setPages(1);  // another page is still there to answer
  EXPECT_TRUE(stillOpen());
  hub.setPages(0);
  auto chosen = result();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "");
}

TEST_F(BrowserShellTest, APageThatConnectsIsShownTheOpenDialog) {
  auto request = open(exportOptions(dir.path()));
  // A reload: the new page connects before the old one is noticed gone.
  hub.setPages(2);
  // A page that connects while a dialog is open receives the same request again, with the same Id.
  ASSERT_TRUE(hub.waitForEvents(2));
  auto again = hub.events().back();
  EXPECT_EQ(again.name, "dialog:choose-folder");
  EXPECT_EQ(nlohmann::json::parse(again.data).at(0), request);
  hub.setPages(1);
  EXPECT_TRUE(stillOpen());
  // A page leaving causes no new event.
  EXPECT_EQ(hub.events().size(), 2u);
  ASSERT_TRUE(shell.answerFolderDialog(request.at("Id"), dir.path()));
  EXPECT_EQ(result().value(), dir.path());
  // With no dialog open, a new connection emits nothing.
  hub.setPages(2);  // no dialog open: nothing to show
  EXPECT_EQ(hub.events().size(), 2u);
}

TEST_F(BrowserShellTest, DialogWaitsForAPageToConnect) {
  // With no page, chooseFolder waits and emits nothing.
  hub.setPages(0);
  pending = std::async(std::launch::async, [this] { return shell.chooseFolder(exportOptions(dir.path())); });
  EXPECT_TRUE(stillOpen());
  EXPECT_TRUE(hub.events().empty());
  // A second dialog waiting for a page too must still wait its turn.
  auto second = std::async(std::launch::async, [this] { return shell.chooseFolder(exportOptions("/")); });
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
  hub.setPages(1);
  ASSERT_TRUE(hub.waitForEvents(1));
  // The pause gives a wrongly emitted second request time to appear. Only the first dialog may be
  // shown.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(hub.events().size(), 1u);
  std::string id = nlohmann::json::parse(hub.events().back().data).at(0).at("Id");
  ASSERT_TRUE(shell.answerFolderDialog(id, ""));
  // Answering the first dialog lets the second one be emitted, under a fresh Id.
  ASSERT_TRUE(hub.waitForEvents(2));
  std::string id2 = nlohmann::json::parse(hub.events().back().data).at(0).at("Id");
  EXPECT_NE(id2, id);
  ASSERT_TRUE(shell.answerFolderDialog(id2, ""));
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second.get().value(), "");
  EXPECT_EQ(result().value(), "");
}

TEST_F(BrowserShellTest, OneDialogAtATime) {
  std::string first = open(exportOptions(dir.path())).at("Id");
  // A second chooseFolder waits behind the open dialog, and its request is not emitted until the
  // first is answered.
  auto second = std::async(std::launch::async, [this] { return shell.chooseFolder(exportOptions("/")); });
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(hub.events().size(), 1u);

  ASSERT_TRUE(shell.answerFolderDialog(first, ""));
  EXPECT_EQ(result().value(), "");
  ASSERT_TRUE(hub.waitForEvents(2));
  auto request = nlohmann::json::parse(hub.events().back().data).at(0);
  EXPECT_NE(request.at("Id"), first);
  EXPECT_EQ(request.at("DefaultDirectory"), "/");
  ASSERT_TRUE(shell.answerFolderDialog(request.at("Id"), dir.path()));
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second.get().value(), dir.path());
}

TEST_F(BrowserShellTest, CreateFolderOnlyWhileAnOpenDialogAllowsIt) {
  const std::string refused = "create folder: no open folder dialog allows creating folders";
  // Outside any dialog, folder creation is refused.
  EXPECT_EQ(shell.createFolder(dir.path(), "Export").error().message(), refused);

  auto folderOptions = exportOptions(dir.path());
  folderOptions.canCreateFolders = false;
  std::string id = open(folderOptions).at("Id");
  // An open dialog that does not allow creating folders still refuses.
  EXPECT_EQ(shell.createFolder(dir.path(), "Export").error().message(), refused);
  ASSERT_TRUE(shell.answerFolderDialog(id, ""));
  result();

  id = open(exportOptions(dir.path())).at("Id");
  auto made = shell.createFolder(dir.path(), "Export");
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(*made, dir.path() + "/Export");
  EXPECT_TRUE(std::filesystem::is_directory(*made));
  // A name like ".." that would leave the parent folder is rejected.
  EXPECT_EQ(shell.createFolder(dir.path(), "..").error().message(),
            "create folder: invalid folder name \"..\"");
  ASSERT_TRUE(shell.answerFolderDialog(id, *made));
  EXPECT_EQ(result().value(), dir.path() + "/Export");
  // Once the dialog is answered, creation is refused again and nothing is made on disk.
  EXPECT_EQ(shell.createFolder(dir.path(), "Later").error().message(), refused);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Later"));
}

TEST_F(BrowserShellTest, EmitPublishesToThePages) {
  shell.emit("menu:open-folder", "[]");
  auto events = hub.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "menu:open-folder");
  EXPECT_EQ(events[0].data, "[]");
}

// The shell registers a callback on the hub when it is built and removes it when it is destroyed.
TEST_F(BrowserShellTest, DestructionLeavesNoCallbackBehind) {
  auto local = std::make_unique<FakeEventHub>();
  {
    BrowserShell s(*local);
    EXPECT_TRUE(local->hasCallback());
  }
  EXPECT_FALSE(local->hasCallback());
}

// run() starts the app, serves until SIGTERM, then cancels what is pending.
TEST(BrowserShellRun, StartsTheAppAndStopsOnSignal) {
  TempFolder home;
  std::string config = home.path() + "/config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::filesystem::create_directories(config + "/Brivanto");
  FILE* f = std::fopen((config + "/Brivanto/settings.json").c_str(), "wb");
  std::fputs(R"({"copyXMP":false,"showAfterExport":true,"autoAdvanceAfterImageChange":false})", f);
  std::fclose(f);

  FakeEventHub hub;
  hub.setPages(1);
  BrowserShell shell(hub);
  app::App app;
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::atomic<bool> cancelled{false};
  // run blocks until stopped, so it runs on its own thread. The stop callback records that it ran
  // and cancels the app's context.
  auto running = std::async(std::launch::async, [&, ctx = ctx, cancel = cancel] {
    shell.run(app, ctx, [&, cancel] {
      cancelled = true;
      cancel();
    });
  });

  // startup ran on its own thread: the app knows the shell and read the settings.
  for (int i = 0; i < 1000 && app.shellContext().shell == nullptr; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(app.shellContext().shell, &shell);
  // The settings load after the shell is set, so this waits again until copyXMP reads false.
  for (int i = 0; i < 1000 && app.GetCopyXMP(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(app.GetCopyXMP());
  EXPECT_TRUE(app.GetShowAfterExport());

  auto dialog = std::async(std::launch::async, [&] { return app.OpenFolderDialog({home.path()}); });
  ASSERT_TRUE(hub.waitForEvents(1));
  // run must still be serving while the dialog is open.
  EXPECT_EQ(running.wait_for(50ms), std::future_status::timeout);

  // SIGTERM to this process is what run waits for. Afterwards the stop callback must have run and
  // the open dialog must return empty.
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  running.get();
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(ctx.done());
  ASSERT_EQ(dialog.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(dialog.get().value(), "");
  // After run, a new dialog does not wait for an answer that cannot come.
  EXPECT_EQ(shell.chooseFolder(exportOptions(home.path())).value(), "");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace brivanto::shell
