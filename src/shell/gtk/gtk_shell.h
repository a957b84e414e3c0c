// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window: GTK 3 with a WebKitGTK web view showing the page from
// the loopback server, the native menu bar and native folder choosers.
#pragma once

#include <memory>
#include <string>

#include "app/app.h"
#include "app/menu.h"
#include "app/shell.h"
#include "server/event_hub.h"
#include "shell/gtk/single_instance.h"

namespace brivanto::shell {

struct WindowConfig {
  std::string title = "Brivanto";
  int width = 1024;
  int height = 768;
  // Red, green, blue, alpha (0-255).
  unsigned char background[4] = {22, 22, 22, 1};
  std::string programName = "Brivanto";
  std::string aboutTitle = "Brivanto";
  std::string aboutNotice;
  std::string aboutVersion;
};

class GtkShell : public app::Shell {
 public:
  // Later launches reach the window through `instance`, when given.
  GtkShell(server::EventHub& events, app::Menu& menu, WindowConfig config,
           gtk::SingleInstance* instance = nullptr);
  ~GtkShell() override;

  // Opens the window on `pageUrl`, calls app.startup on a thread of its own
  // and runs the GTK main loop until the user quits (or SIGINT/SIGTERM). A
  // later launch brings the window to the front and opens its folder.
  // Before returning, pending dialogs are answered with "" and `cancel` is
  // called. Fails when there is no display.
  Result<void> run(app::App& app, const std::string& pageUrl, Context ctx, Context::CancelFunc cancel);

  void emit(std::string_view name, std::string dataJson) override;
  Result<std::string> chooseFolder(const app::FolderDialogOptions& options) override;
  void refreshMenu() override;
  app::ShellInfo info() const override { return {true, true}; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivanto::shell
