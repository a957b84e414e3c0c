// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the page's switches in one compact JSON object.
#pragma once

#include <string>

#include "support/error.h"

namespace brivanto::app {

struct appSettings {
  bool CopyXMP = true;
  bool ShowAfterExport = false;
  bool AutoAdvanceAfterImageChange = false;
  // The viewer keeps zoom and position from frame to frame.
  bool KeepZoomBetweenFrames = true;
  bool ShowHistogram = false;
  friend bool operator==(const appSettings&, const appSettings&) = default;
};

// <config folder>/Brivanto/settings.json; the config folder is
// $XDG_CONFIG_HOME, else $HOME/.config (macOS: ~/Library/Application Support).
Result<std::string> appSettingsPath();
// Missing file: defaults and no error. Otherwise "read settings: %w" or
// "decode settings: %w" with fresh defaults.
// On an error the caller goes on with the defaults.
Result<appSettings> loadAppSettings(const std::string& path);
Result<void> saveAppSettings(const std::string& path, const appSettings& settings);

// The exact bytes written, for the defaults:
// {"copyXMP":true,"showAfterExport":false,"autoAdvanceAfterImageChange":false,
//  "keepZoomBetweenFrames":true,"showHistogram":false} (on one line)
std::string encodeAppSettings(const appSettings& settings);

}  // namespace brivanto::app
