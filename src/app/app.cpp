// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app.h"

#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/pregen.h"
#include "support/log.h"

namespace brivanto::app {

// Delegating constructor: the default App is the one-argument constructor given the platform file
// manager from desktop::newFileManager().
App::App() : App(desktop::newFileManager()) {}

std::unique_ptr<App> NewApp() { return std::make_unique<App>(); }

// The thumbnail pre-generator starts as thumbs::preGenerateOne (setThumbPreGenerator can replace
// it), and the RAW histogram cache is built around thumbs::rawHistogramUntrusted.
App::App(std::unique_ptr<desktop::FileManager> fileManager)
    : fileManager_(std::move(fileManager)),
      preGenerateThumb_(thumbs::preGenerateOne),
      rawHistograms_(std::make_unique<raw::RawHistograms>(thumbs::rawHistogramUntrusted)) {}

void App::startup(app::Shell& shell, Context ctx) {
  {
    std::lock_guard lock(ctxMu_);
    // The context is stored, and the lock released, before the settings are read, so callers
    // blocked in awaitShellContext are not held up by the file read.
    ctx_ = ShellContext{&shell, std::move(ctx)};
  }
  ctxSet_.notify_all();
  auto path = appSettingsPath();
  // Without a settings path, settings_ and settingsPath_ are not touched here.
  if (!path) {
    log::linef("settings path error: {}", path.error().message());
    return;
  }
  auto loaded = loadAppSettings(*path);
  // A failed load is only logged: the path is still kept and the settings fall back to the
  // defaults of appSettings.
  if (!loaded) log::linef("settings load error: {}", loaded.error().message());
  std::unique_lock lock(settingsMu_);
  settingsPath_ = *path;
  settings_ = loaded.value_or(appSettings{});
}

ShellContext App::shellContext() const {
  std::lock_guard lock(ctxMu_);
  return ctx_;
}

ShellContext App::awaitShellContext(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(ctxMu_);
  // The observer runs under ctxMu_ and only when the shell is not yet stored.
  if (ctx_.shell == nullptr && onShellWait_) onShellWait_();
  // Returns on notification or timeout alike, so the caller must check the returned shell for
  // null.
  ctxSet_.wait_for(lock, timeout, [&] { return ctx_.shell != nullptr; });
  return ctx_;
}

void App::emit(std::string_view name, std::string dataJson) const {
  if (auto* shell = shellContext().shell) shell->emit(name, std::move(dataJson));
}

void App::setExportMenuItem(app::MenuItem* item) {
  std::lock_guard lock(menuMu_);
  exportMenuItem_ = item;
}

void App::exportFromMenu() {
  {
    std::lock_guard lock(menuMu_);
    // Only the check is under menuMu_; the event is emitted after the lock is released.
    if (exportMenuItem_ != nullptr && exportMenuItem_->disabled.load()) return;
  }
  emit("menu:export");
}

void App::SetExportMenuEnabled(bool enabled) {
  // Held across the check, the change and the refresh request, so the shown
  // menu agrees with the last of several overlapping calls.
  std::lock_guard lock(menuMu_);
  if (exportMenuItem_ == nullptr) return;
  // Nothing changes and no menu refresh is asked for when the item already has the requested
  // state.
  if (exportMenuItem_->disabled.load() == !enabled) return;
  exportMenuItem_->disabled.store(!enabled);
  // Takes ctxMu_ while menuMu_ is held, so these locks nest in that order.
  if (auto* shell = shellContext().shell) shell->refreshMenu();
}

}  // namespace brivanto::app
