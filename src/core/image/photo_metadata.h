// SPDX-License-Identifier: GPL-3.0-or-later
// The camera, lens, exposure and capture-time record of one photograph, as
// the RAW decoder and the EXIF reader both deliver it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brivanto::image {

// An instant together with the UTC offset it is shown in (the process's
// local zone at that instant).
struct CaptureTime {
  std::chrono::sys_seconds instant{};
  std::chrono::seconds utcOffset{0};
  // Milliseconds past `instant`, from the EXIF sub-second tags (0 without
  // them): frames of a burst often share the second.
  int subSecondMs = 0;

  friend bool operator==(const CaptureTime&, const CaptureTime&) = default;
};

struct PhotoMetadata {
  int Width = 0;
  int Height = 0;
  std::string CameraMake;
  std::string CameraModel;
  std::string LensMake;                   // empty when unknown
  std::string LensModel;                  // empty when unknown
  double ISO = 0;                         // 0 when unknown
  double Shutter = 0;                     // seconds, 0 when unknown
  double Aperture = 0;                    // f-number, 0 when unknown
  double FocalLength = 0;                 // millimetres, 0 when unknown
  double ExposureBias = 0;                // EV; LibRaw does not supply it
  std::optional<CaptureTime> CapturedAt;  // nullopt: the zero time (unknown)
  int Orientation = 0;                    // RAW: LibRaw's flip code (0, 3, 5, 6), not EXIF's

  friend bool operator==(const PhotoMetadata&, const PhotoMetadata&) = default;
};

// A camera's text field as it should be shown: up to the first NUL, without
// the spaces cameras pad it with ("OLYMPUS CORPORATION    " -> "OLYMPUS
// CORPORATION").
std::string cleanCameraText(std::string_view field);

// The capture time of `unixSeconds`, with the local offset at that instant.
CaptureTime localCaptureTime(std::chrono::sys_seconds instant);

}  // namespace brivanto::image
