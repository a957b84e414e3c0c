// SPDX-License-Identifier: GPL-3.0-or-later
// App: the one backend object. Its public methods whose names start with a
// capital letter are bound to the page (see bindings.cpp, the method table).
// One source file per area implements them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/records.h"
#include "app/settings.h"
#include "core/desktop/reveal.h"
#include "core/fileutil/image.h"
#include "core/raw/libraw/raw_histogram.h"
#include "core/thumbs/pregen.h"
#include "app/menu.h"
#include "app/shell.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::app {

struct OpenDialogOptions {
  std::string DefaultDirectory;
};

// What startup hands over: the shell to emit events, open dialogs and refresh
// the menu through, and the application's cancellation context.
struct ShellContext {
  app::Shell* shell = nullptr;
  Context ctx;
};

class App {
 public:
  // The built-in default settings and the platform file manager.
  App();
  explicit App(std::unique_ptr<desktop::FileManager> fileManager);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Called once by the shell on a thread of its own: keeps the shell context
  // and loads the settings file.
  void startup(app::Shell& shell, Context ctx);
  void setExportMenuItem(app::MenuItem* item);

  // Click handlers of File > Открыть and File > Экспорт: they only tell the page.
  void openFolderFromMenu() const { emit("menu:open-folder"); }
  // A disabled Export item emits nothing, whatever the shell lets through.
  void exportFromMenu();

  // Settings.
  bool GetCopyXMP();
  bool GetShowAfterExport();
  bool GetAutoAdvanceAfterImageChange();
  Result<void> SetCopyXMP(bool value);
  Result<void> SetShowAfterExport(bool value);
  Result<void> SetAutoAdvanceAfterImageChange(bool value);
  bool GetKeepZoomBetweenFrames();
  bool GetShowHistogram();
  Result<void> SetKeepZoomBetweenFrames(bool value);
  Result<void> SetShowHistogram(bool value);
  bool GetShowRawHistogram();
  Result<void> SetShowRawHistogram(bool value);
  // The strip's burst settings.
  bool GetShowFrameScores();
  Result<void> SetShowFrameScores(bool value);
  int GetBurstGapMs();
  Result<void> SetBurstGapMs(int value);

  // Menu and dialogs.
  void SetExportMenuEnabled(bool enabled);
  Result<std::string> OpenFolderDialog(const OpenDialogOptions& options);
  Result<std::string> OpenExportDialog(const OpenDialogOptions& options);

  // Folders handed over by the desktop rather than chosen in the dialog: the
  // command line's FOLDER, which the page takes once when it starts, and a
  // folder dropped on the window, announced as "folder:open" with its path.
  // A file stands for the folder it is in.
  void setStartFolder(const std::string& path);
  std::string TakeStartFolder();
  void openFolderFromDesktop(const std::string& path) const;

  // Reveal and file reading.
  Result<void> RevealFile(const std::string& path);
  Result<std::string> ReadFile(const std::string& path);

  // Ratings and labels (a RAW frame's companion JPEG gets the same mark).
  Result<void> SaveImageRating(const std::string& path, int rating);
  Result<void> SaveImageLabel(const std::string& path, const std::string& label);
  Result<int> GetImageRating(const std::string& path);
  Result<std::string> GetImageLabel(const std::string& path);

  // Listing and date groups: frames with their marks, progress as "list:progress".
  Result<std::vector<ImageFile>> ListFiles(const std::string& folder);
  Result<std::vector<ImageFile>> ListFilesForSelection(const std::vector<ImageFile>& files);
  Result<std::vector<DateGroup>> ScanDateGroups(const std::string& folder);

  // What the listing calls for each of its first frames to have their
  // thumbnails cached before it returns (replaceable for tests).
  using ThumbPreGenerator = std::function<void(const std::string& path)>;
  void setThumbPreGenerator(ThumbPreGenerator fn) { preGenerateThumb_ = std::move(fn); }

  // Photo information for the viewer.
  Result<Metadata> GetImageMetadata(const std::string& path);

  // The histogram of a RAW file's sensor data (unpacked, not developed),
  // cached by file version. `viewer`: the frame on display, whose request
  // ends the previous viewer request still running; the highlight filter
  // asks with false and is never ended by the viewer. Not for other files.
  Result<RawHistogram> GetRawHistogram(const std::string& path, bool viewer);

  // Copies frames with companions (and sidecars) into `destination`,
  // "export:progress" after each frame.
  Result<void> ExportFiles(const std::vector<std::string>& paths, const std::string& destination,
                           bool copyXMP);
  // Thumbnails ahead of need: queues the paths and returns at once.
  void PreGenerateThumbs(const std::vector<std::string>& paths);
  // Sharpness and capture time of each path, in order: the cached ones
  // ready, the others measured in the background (the latest asked first)
  // and announced in batches as "frames:facts" with a list of FrameFact.
  std::vector<FrameFact> GetFrameFacts(const std::vector<std::string>& paths);

  // The shell context, or an empty one (no shell, background context) before startup.
  ShellContext shellContext() const;
  // The shell context once startup stored it; waits up to `timeout` for it,
  // because the page may call in before the start-up thread got that far.
  ShellContext awaitShellContext(std::chrono::milliseconds timeout) const;
  // Told, under App's lock, when a call starts waiting in awaitShellContext
  // (a test's view of calls made before startup). It must not call App.
  void setShellWaitObserver(std::function<void()> fn) { onShellWait_ = std::move(fn); }
  // Emits an event through the shell when there is one; dropped otherwise.
  void emit(std::string_view name, std::string dataJson = "[]") const;

 private:
  template <typename Change>
  Result<void> updateSettings(Change change);
  Result<std::string> openDialog(app::FolderDialogOptions options, const std::string& defaultDirectory,
                                 const std::string& fallbackDirectory = "");
  std::vector<ImageFile> listEntries(const std::vector<fileutil::imageEntry>& entries);
  void emitProgress(std::string_view name, const Progress& progress) const;

  mutable std::mutex ctxMu_;
  mutable std::condition_variable ctxSet_;
  ShellContext ctx_;  // guarded by ctxMu_; written once by startup
  std::function<void()> onShellWait_;  // set before any call

  std::unique_ptr<desktop::FileManager> fileManager_;

  mutable std::shared_mutex settingsMu_;
  appSettings settings_;      // guarded by settingsMu_
  std::string settingsPath_;  // guarded by settingsMu_

  ThumbPreGenerator preGenerateThumb_;  // the thumbnail generator unless a test replaces it

  std::mutex menuMu_;
  app::MenuItem* exportMenuItem_ = nullptr;  // guarded by menuMu_ (with its disabled flag)

  std::unique_ptr<raw::RawHistograms> rawHistograms_;

  std::mutex startFolderMu_;
  std::string startFolder_;  // guarded by startFolderMu_

  // Last member: its workers emit through the members above until it is gone.
  class FactsQueue;
  std::once_flag factsStarted_;
  std::shared_ptr<FactsQueue> facts_;  // started on first use (shared: a complete type only where it is made)
};

// The folder to open for a path the desktop handed over: absolute and clean
// (relative to the working folder), and the containing folder when the path
// names something that is not a folder. A path that does not exist is kept
// as it is, so opening it fails the way a vanished folder does. "" stays "".
std::string folderToOpen(const std::string& path);

// The App the entry point runs: default settings, the platform file manager.
std::unique_ptr<App> NewApp();

}  // namespace brivanto::app
