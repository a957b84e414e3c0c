// SPDX-License-Identifier: GPL-3.0-or-later
// The bound getters and setters of the settings.
#include "app/app.h"

namespace brivanto::app {

bool App::GetCopyXMP() {
  std::shared_lock lock(settingsMu_);
  return settings_.CopyXMP;
}

bool App::GetShowAfterExport() {
  std::shared_lock lock(settingsMu_);
  return settings_.ShowAfterExport;
}

bool App::GetAutoAdvanceAfterImageChange() {
  std::shared_lock lock(settingsMu_);
  return settings_.AutoAdvanceAfterImageChange;
}

bool App::GetKeepZoomBetweenFrames() {
  std::shared_lock lock(settingsMu_);
  return settings_.KeepZoomBetweenFrames;
}

bool App::GetShowHistogram() {
  std::shared_lock lock(settingsMu_);
  return settings_.ShowHistogram;
}

bool App::GetShowRawHistogram() {
  std::shared_lock lock(settingsMu_);
  return settings_.ShowRawHistogram;
}

bool App::GetShowFrameScores() {
  std::shared_lock lock(settingsMu_);
  return settings_.ShowFrameScores;
}

int App::GetBurstGapMs() {
  std::shared_lock lock(settingsMu_);
  return settings_.BurstGapMs;
}

// Read-modify-write under the exclusive lock, file write included, so two
// setters cannot lose each other's change and the file matches memory.
template <typename Change>
Result<void> App::updateSettings(Change change) {
  std::unique_lock lock(settingsMu_);
  if (settingsPath_.empty()) {
    auto path = appSettingsPath();
    if (!path) return fail(path.error());
    settingsPath_ = *path;
  }
  appSettings next = settings_;
  change(next);
  if (auto r = saveAppSettings(settingsPath_, next); !r) return r;
  settings_ = next;
  return {};
}

Result<void> App::SetCopyXMP(bool value) {
  return updateSettings([&](appSettings& s) { s.CopyXMP = value; });
}

Result<void> App::SetShowAfterExport(bool value) {
  return updateSettings([&](appSettings& s) { s.ShowAfterExport = value; });
}

Result<void> App::SetAutoAdvanceAfterImageChange(bool value) {
  return updateSettings([&](appSettings& s) { s.AutoAdvanceAfterImageChange = value; });
}

Result<void> App::SetKeepZoomBetweenFrames(bool value) {
  return updateSettings([&](appSettings& s) { s.KeepZoomBetweenFrames = value; });
}

Result<void> App::SetShowHistogram(bool value) {
  return updateSettings([&](appSettings& s) { s.ShowHistogram = value; });
}

Result<void> App::SetShowRawHistogram(bool value) {
  return updateSettings([&](appSettings& s) { s.ShowRawHistogram = value; });
}

Result<void> App::SetShowFrameScores(bool value) {
  return updateSettings([&](appSettings& s) { s.ShowFrameScores = value; });
}

// The page keeps the gap within bounds too; a value from elsewhere is
// brought within rather than refused.
Result<void> App::SetBurstGapMs(int value) {
  return updateSettings([&](appSettings& s) { s.BurstGapMs = clampBurstGapMs(value); });
}

}  // namespace brivanto::app
