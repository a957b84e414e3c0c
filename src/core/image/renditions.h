// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEGs the program makes of a photograph, and the one place their
// sizes and qualities are set.
#pragma once

namespace brivanto::image {

// Thumbnails (filmstrip, small grid cells): 256 pixels wide, height in
// proportion. The strip draws them in 128-pixel cells, so they stay sharp
// on a screen of double density. Quality 75: there is one for every frame
// of every folder opened, and at this size the loss does not show.
inline constexpr int kThumbWidth = 256;
inline constexpr int kThumbQuality = 75;

// Viewer images made for frames a browser cannot draw as they are (RAW
// developments, TIFF and HEIF renderings): at most 2048 pixels on the
// longer side, never enlarged, which fills the viewer on a large screen and
// lets LibRaw develop at half the sensor's size. Quality 90: the frame is
// judged for sharpness from it.
inline constexpr int kViewerMaxSide = 2048;
inline constexpr int kViewerQuality = 90;

// A JPEG preview embedded in a RAW file is shown as it is when it is at
// least this large on either side; a smaller one is developed instead.
inline constexpr int kViewerPreviewSide = 1024;

// For a full-size request an embedded preview counts as full size when its
// longer side is at least 90 % of the sensor's: cameras crop a few rows and
// columns of masked or border pixels from their full-size JPEG, so an exact
// match would send nearly every camera to the far slower development, while
// the usual half-size or 1620-px previews stay well below.
inline constexpr double kFullPreviewShare = 0.9;

inline bool isFullSizePreview(int previewWidth, int previewHeight, int sensorWidth, int sensorHeight) {
  const int previewLong = previewWidth > previewHeight ? previewWidth : previewHeight;
  const int sensorLong = sensorWidth > sensorHeight ? sensorWidth : sensorHeight;
  return sensorLong > 0 && previewLong >= kFullPreviewShare * sensorLong;
}

}  // namespace brivanto::image
