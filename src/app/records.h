// SPDX-License-Identifier: GPL-3.0-or-later
// The records that cross the page boundary (besides the dialog options in
// app.h). Field names are the JSON keys; json_codec.h lists them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/photo_metadata.h"

namespace brivanto::app {

// One frame of a listing.
struct ImageFile {
  std::string Path;  // the main file: RAW, else JPEG, else the other image
  std::string Name;
  int Rating = 0;  // -1 rejected, 0 unrated, 1..5
  std::string Label;
  bool HasCompanion = false;
  friend bool operator==(const ImageFile&, const ImageFile&) = default;
};

// The frames of one day ("" for frames whose file status failed).
struct DateGroup {
  std::string Date;  // YYYY-MM-DD, local time
  int Count = 0;
  std::vector<ImageFile> Files;
};

// What the viewer shows about one photograph.
struct Metadata {
  int Width = 0;
  int Height = 0;
  std::string CameraMake;
  std::string CameraModel;
  std::string LensMake;
  std::string LensModel;
  double ISO = 0;
  std::string Shutter;
  std::string Aperture;
  double FocalLength = 0;
  std::string ExposureBias;
  std::optional<image::CaptureTime> CapturedAt;  // nullopt: the zero time
};

// The histogram of a RAW file's sensor data, one channel per colour filter
// cell (or per component of linear data); counts of samples.
struct RawHistogramChannel {
  std::string Name;
  std::int64_t Black = 0;
  std::int64_t Total = 0;
  std::int64_t ClippedHigh = 0;
  std::int64_t ClippedLow = 0;
  std::vector<std::int64_t> Counts;  // linear bins from the black to the white level
};
struct RawHistogram {
  std::int64_t White = 0;  // the white level in sample units, black included
  int Width = 0;
  int Height = 0;
  std::vector<RawHistogramChannel> Channels;
};
// How sharp a frame is and when it was taken: GetFrameFacts and the
// "frames:facts" event.
struct FrameFact {
  std::string Path;
  bool Ready = false;                    // false: being measured; comes with "frames:facts"
  std::optional<double> Score;           // null when nothing could be scored
  std::optional<std::int64_t> Captured;  // milliseconds since 1970 UTC; null: unknown
};

// "list:progress" and "export:progress".
struct Progress {
  std::int64_t current = 0;
  std::int64_t total = 0;
  std::string fileName;
};

}  // namespace brivanto::app
