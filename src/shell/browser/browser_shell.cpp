// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/browser/browser_shell.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/dialog_request.h"
#include "shell/browser/folders.h"
#include "shell/browser/quit_signal.h"
#include "support/log.h"
#include "support/quote.h"

namespace brivanto::shell {

namespace {

// How long a dialog request waits for a page to connect (a page that was
// just opened may not have its event stream yet).
constexpr auto kPageWait = std::chrono::seconds(10);

// The open dialog and who may answer it. Shared with the hub's callback,
// which may still be running when the shell goes away.
struct DialogState {
  explicit DialogState(server::EventHub& hub) : events(hub) {}

  struct Dialog {
    std::string id;
    bool canCreateFolders = false;
    std::string request;  // the event data the pages were sent
    std::optional<std::string> answer;
  };

  server::EventHub& events;

  std::mutex mu;
  std::condition_variable changed;
  std::optional<Dialog> dialog;  // guarded by mu; the one open dialog
  std::uint64_t lastId = 0;      // guarded by mu
  bool stopping = false;         // guarded by mu
  std::size_t pages = 0;         // guarded by mu; connected event streams

  void onSubscribers(std::size_t n) {
    std::string resend;
    {
      std::lock_guard lock(mu);
      bool joined = n > pages;
      pages = n;
      if (dialog && !dialog->answer) {
        // Every page that could answer is gone: cancelled.
        if (n == 0) dialog->answer = "";
        // A page that just connected (a reload often connects before the old
        // page is noticed gone) is shown the open dialog too, so it can be
        // answered rather than blocking every later one.
        else if (joined)
          resend = dialog->request;
      }
      changed.notify_all();
    }
    if (!resend.empty()) events.publish("dialog:choose-folder", resend);
  }

  void stop() {
    std::lock_guard lock(mu);
    stopping = true;
    if (dialog && !dialog->answer) dialog->answer = "";
    changed.notify_all();
  }
};

}  // namespace

struct BrowserShell::Impl {
  explicit Impl(server::EventHub& hub) : events(hub) {}
  server::EventHub& events;
  std::shared_ptr<DialogState> state = std::make_shared<DialogState>(events);
};

BrowserShell::BrowserShell(server::EventHub& events) : impl_(std::make_unique<Impl>(events)) {
  events.setSubscribersChanged([state = impl_->state](std::size_t n) { state->onSubscribers(n); });
  std::lock_guard lock(impl_->state->mu);
  impl_->state->pages = events.subscriberCount();
}

BrowserShell::~BrowserShell() {
  impl_->events.setSubscribersChanged(nullptr);
  impl_->state->stop();
}

void BrowserShell::run(app::App& app, Context ctx, Context::CancelFunc cancel) {
  browser::QuitSignal quit;
  if (auto r = quit.ready(); !r) log::linef("{}", r.error().message());
  std::thread startup([&] { app.startup(*this, ctx); });
  if (quit.ready()) {
    quit.wait();
  } else {
    ctx.wait();  // no way to hear a signal: serve until the process is killed
  }
  impl_->state->stop();
  if (cancel) cancel();
  startup.join();
}

void BrowserShell::emit(std::string_view name, std::string dataJson) {
  impl_->events.publish(name, dataJson);
}

Result<std::string> BrowserShell::chooseFolder(const app::FolderDialogOptions& options) {
  auto& s = *impl_->state;
  std::unique_lock lock(s.mu);
  auto deadline = std::chrono::steady_clock::now() + kPageWait;
  for (;;) {
    // One dialog at a time: a second one waits for the first to close.
    s.changed.wait(lock, [&] { return !s.dialog || s.stopping; });
    if (s.stopping) return std::string();
    if (s.pages > 0) break;
    if (!s.changed.wait_until(lock, deadline, [&] { return s.pages > 0 || s.stopping; })) {
      return fail("folder dialog: no page is connected to show it");
    }
    // The lock was let go while waiting: another dialog may have opened.
  }
  std::string id = std::to_string(++s.lastId);
  std::string request = app::folderDialogRequest(id, options);
  s.dialog = DialogState::Dialog{id, options.canCreateFolders, request, std::nullopt};
  lock.unlock();
  // Outside the lock: the hub may report a vanished subscriber from here.
  impl_->events.publish("dialog:choose-folder", request);
  lock.lock();
  s.changed.wait(lock, [&] { return s.dialog->answer.has_value(); });
  std::string answer = std::move(*s.dialog->answer);
  s.dialog.reset();
  s.changed.notify_all();
  return answer;
}

Result<void> BrowserShell::answerFolderDialog(const std::string& id, const std::string& path) {
  std::string chosen;
  if (!path.empty()) {
    // Only an existing folder is an answer, as a native chooser would insist.
    auto folder = browser::existingFolder(path);
    if (!folder) return fail(Error::wrap("answer folder dialog", folder.error()));
    chosen = std::move(*folder);
  }
  auto& s = *impl_->state;
  std::lock_guard lock(s.mu);
  if (!s.dialog || s.dialog->id != id || s.dialog->answer) {
    return fail("answer folder dialog: no open dialog " + quote(id));
  }
  s.dialog->answer = std::move(chosen);
  s.changed.notify_all();
  return {};
}

Result<app::FolderListing> BrowserShell::listFolders(const std::string& path) {
  return browser::listFolders(path);
}

Result<std::string> BrowserShell::createFolder(const std::string& parent, const std::string& name) {
  {
    auto& s = *impl_->state;
    std::lock_guard lock(s.mu);
    if (!s.dialog || s.dialog->answer || !s.dialog->canCreateFolders) {
      return fail("create folder: no open folder dialog allows creating folders");
    }
  }
  return browser::makeFolder(parent, name);
}

}  // namespace brivanto::shell
