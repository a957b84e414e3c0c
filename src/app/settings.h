// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the page's switches in one compact JSON object.
#pragma once

#include <string>

#include "support/error.h"

namespace brivanto::app {

// The burst gap the strip offers, in milliseconds; a value outside is
// brought within.
inline constexpr int kMinBurstGapMs = 100;
inline constexpr int kMaxBurstGapMs = 10000;
inline constexpr int kDefaultBurstGapMs = 1000;
int clampBurstGapMs(double ms);

struct appSettings {
  bool CopyXMP = true;
  bool ShowAfterExport = false;
  bool AutoAdvanceAfterImageChange = false;
  // The viewer keeps zoom and position from frame to frame.
  bool KeepZoomBetweenFrames = true;
  bool ShowHistogram = false;
  // For a RAW frame the histogram shows the sensor data, not the picture.
  bool ShowRawHistogram = false;
  // The strip: each frame's sharpness under it, and the longest pause
  // between two frames of one burst.
  bool ShowFrameScores = false;
  int BurstGapMs = kDefaultBurstGapMs;
  friend bool operator==(const appSettings&, const appSettings&) = default;
};

// <config folder>/Brivanto/settings.json; the config folder is
// $XDG_CONFIG_HOME, else $HOME/.config (macOS: ~/Library/Application Support).
Result<std::string> appSettingsPath();
// Missing file: defaults and no error. Otherwise "read settings: %w" or
// "decode settings: %w" with fresh defaults. Keys it does not know are
// skipped whatever their value, so a file from a later version still loads.
// On an error the caller goes on with the defaults.
Result<appSettings> loadAppSettings(const std::string& path);
Result<void> saveAppSettings(const std::string& path, const appSettings& settings);

// The exact bytes written, for the defaults:
// {"copyXMP":true,"showAfterExport":false,"autoAdvanceAfterImageChange":false,
//  "keepZoomBetweenFrames":true,"showHistogram":false,"showRawHistogram":false,
//  "showFrameScores":false,"burstGapMs":1000} (on one line)
std::string encodeAppSettings(const appSettings& settings);

}  // namespace brivanto::app
