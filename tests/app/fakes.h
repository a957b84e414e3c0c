// SPDX-License-Identifier: GPL-3.0-or-later
// A shell and a file manager that record what App asks of them.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"

namespace brivanto::app::testing {

// Events and dialog options are recorded under mu, because the app may call in from other threads.
// chooseFolder returns whatever answer holds, so a test sets a path or an error before making the
// call.
class FakeShell : public app::Shell {
 public:
  void emit(std::string_view name, std::string dataJson) override {
    std::lock_guard lock(mu);
    events.emplace_back(std::string(name) + " " + dataJson);
  }
  Result<std::string> chooseFolder(const app::FolderDialogOptions& options) override {
    std::lock_guard lock(mu);
    dialogs.push_back(options);
    return answer;
  }
  // refreshes is atomic, so it is counted without taking the lock.
  void refreshMenu() override { ++refreshes; }
  // Reports a native menu and native dialogs.
  app::ShellInfo info() const override { return {true, true}; }

  std::mutex mu;
  std::vector<std::string> events;
  std::vector<app::FolderDialogOptions> dialogs;
  Result<std::string> answer = std::string();
  std::atomic<int> refreshes{0};
};

class FakeFileManager : public desktop::FileManager {
 public:
  // Records each path and always succeeds.
  Result<void> Reveal(const Context&, const std::string& path) override {
    revealed.push_back(path);
    return {};
  }
  std::vector<std::string> revealed;
};

// A temporary folder used as $XDG_CONFIG_HOME (and $HOME) for one test.
struct TempConfig {
  std::string dir;
  std::string oldXdg, oldHome;
  bool hadXdg, hadHome;
  // The previous values are saved so that the destructor can restore them, or unset them if they
  // were absent.
  TempConfig() {
    char tmpl[] = "/tmp/brivanto-app-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why tmpl is a writable array.
    dir = ::mkdtemp(tmpl);
    hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    hadHome = std::getenv("HOME") != nullptr;
    if (hadXdg) oldXdg = std::getenv("XDG_CONFIG_HOME");
    if (hadHome) oldHome = std::getenv("HOME");
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    ::setenv("HOME", (dir + "/home").c_str(), 1);
    // Only home is created; a test makes the config folder itself when it needs one.
    std::filesystem::create_directories(dir + "/home");
  }
  ~TempConfig() {
    hadXdg ? (void)::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
    hadHome ? (void)::setenv("HOME", oldHome.c_str(), 1) : (void)::unsetenv("HOME");
    std::filesystem::remove_all(dir);
  }
  std::string settingsFile() const { return dir + "/config/Brivanto/settings.json"; }
  // Creates the settings folder first. "wb" writes the bytes exactly, so empty content leaves an
  // empty file.
  void write(const std::string& content) const {
    std::filesystem::create_directories(dir + "/config/Brivanto");
    FILE* f = std::fopen(settingsFile().c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
};

// The App takes ownership of its fake file manager.
inline std::unique_ptr<App> newTestApp() {
  return std::make_unique<App>(std::make_unique<FakeFileManager>());
}

}  // namespace brivanto::app::testing
