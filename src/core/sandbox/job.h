// SPDX-License-Identifier: GPL-3.0-or-later
// What a decoder helper is asked to do with the one photograph it is handed,
// and what it answers. Plain values: the wire (wire.h) carries them between
// the program and its helpers, and the helper's own code gives them meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivanto::sandbox {

enum class Job : std::uint32_t {
  Thumbnail = 1,        // the filmstrip thumbnail, with the picture's sharpness and capture time
  ViewerImage = 2,      // the viewer's rendering or development, at most maxSide (0: full size)
  EmbeddedPreview = 3,  // a RAW file's embedded JPEG, untouched
  FrameFacts = 4,       // sharpness and capture time alone
  SensorSize = 5,       // a RAW file's sensor size, in width and height
  Metadata = 6,         // RAW: LibRaw's metadata record; HEIF: the EXIF block, in bytes
  SensorHistogram = 7,  // a RAW file's sensor-data histogram record, in bytes
  PreviewRange = 8,     // where a RAW file's embedded JPEG lies in it, a record in bytes, with its size
};

enum class Format : std::uint32_t { RAW = 1, PNG = 2, TIFF = 3, HEIF = 4 };

struct JobRequest {
  Job job = Job::Thumbnail;
  Format format = Format::RAW;
  std::int32_t maxSide = 0;
  // The photograph's path, for error texts only: a helper opens nothing.
  std::string name;
};

struct JobAnswer {
  std::vector<std::uint8_t> bytes;  // a complete JPEG, a record, or empty for jobs that make neither
  std::int32_t width = 0;           // of the JPEG, or the sensor's for SensorSize
  std::int32_t height = 0;
  std::optional<double> score;             // sharpness (image::sharpnessScore)
  std::optional<std::int64_t> capturedMs;  // milliseconds since 1970 UTC
};

}  // namespace brivanto::sandbox
