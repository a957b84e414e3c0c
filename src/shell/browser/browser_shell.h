// SPDX-License-Identifier: GPL-3.0-or-later
// The shell without a window: the page runs in any browser, folder dialogs
// are drawn by the page and answered through bound calls.
#pragma once

#include <memory>

#include "app/app.h"
#include "server/event_hub.h"
#include "app/shell.h"

namespace brivanto::shell {

class BrowserShell : public app::Shell {
 public:
  explicit BrowserShell(server::EventHub& events);
  ~BrowserShell() override;

  // Calls app.startup on a thread of its own, then blocks until SIGINT or
  // SIGTERM; on the way out pending dialogs are answered with "" and `ctx`'s
  // cancel function is called.
  void run(app::App& app, Context ctx, Context::CancelFunc cancel);

  void emit(std::string_view name, std::string dataJson) override;
  Result<std::string> chooseFolder(const app::FolderDialogOptions& options) override;
  void refreshMenu() override {}
  app::ShellInfo info() const override { return {false, false}; }
  Result<void> answerFolderDialog(const std::string& id, const std::string& path) override;
  Result<app::FolderListing> listFolders(const std::string& path) override;
  Result<std::string> createFolder(const std::string& parent, const std::string& name) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivanto::shell
