// SPDX-License-Identifier: GPL-3.0-or-later
// A small DNG writer for RAW fixtures: an uncompressed 16-bit RGGB Bayer
// image mosaicked from a real picture, camera metadata in IFD0 and the Exif
// IFD (where cameras, and LibRaw, keep exposure values), and an optional
// embedded preview (JPEG or uncompressed RGB) in IFD0 with the RAW data in a
// SubIFD. LibRaw opens and develops what it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/error.h"

namespace brivanto::testsupport::dng {

// Tightly packed 8-bit sRGB pixels.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  std::uint8_t at(int x, int y, int channel) const {
    return rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   3 +
               static_cast<std::size_t>(channel)];
  }
};

// A synthetic scene with real structure: sky gradient, a sun, hills, a
// checkerboard field, fine stripes, and three solid patches (red, green,
// blue) whose centres are given by patchCentre().
Picture proceduralPicture(int width, int height);
// Centre of patch `index` (0 red, 1 green, 2 blue) in a procedural picture of that size.
std::pair<int, int> patchCentre(int width, int height, int index);

// A real photograph decoded with libjpeg-turbo.
Result<Picture> pictureFromJPEG(const std::string& path);

// `src` scaled (bilinear) to cover width x height, centre-cropped.
Picture fitPicture(const Picture& src, int width, int height);

// libjpeg-turbo encode of a picture (4:2:0).
Result<std::vector<std::uint8_t>> encodePictureJPEG(const Picture& pic, int quality);

enum class Preview { None, JPEG, Bitmap };

struct Options {
  int width = 1600;  // sensor (CFA) size; even numbers
  int height = 1200;
  // Content of the CFA and of the preview; a procedural picture when empty.
  std::optional<Picture> picture;

  Preview preview = Preview::JPEG;
  int previewWidth = 160;
  int previewHeight = 120;
  int previewQuality = 85;
  // The JPEG preview begins with an EXIF block of its own, as most cameras'
  // previews do (LibRaw then passes it on as it is; without one it adds its own).
  bool previewExif = false;

  std::string make = "Brivanto";
  std::string model = "Fixture One";
  std::string lensMake = "Brivanto Optics";
  std::string lensModel = "35mm F2.8 Test";
  double exposureTime = 1.0 / 250;                       // seconds; 0 leaves the tag out
  double fNumber = 2.8;                                  // 0 leaves the tag out
  int iso = 400;                                         // 0 leaves the tag out
  double focalLength = 35;                               // millimetres; 0 leaves the tag out
  std::string dateTimeOriginal = "2024:05:01 14:03:22";  // empty leaves the tags out
  int orientation = 1;                                   // TIFF orientation

  // Camera white balance as DNG AsShotNeutral; the mosaic carries its inverse
  // so a development with the camera's balance gives back neutral greys.
  double neutral[3] = {0.5, 1.0, 0.65};

  // The sensor: its colour filter pattern (colours 0 red, 1 green, 2 blue,
  // row by row over cfaRows x cfaCols; 6 x 6 makes an X-Trans layout), black
  // level (one value, or one per cell of the 2 x 2 tile) and white level.
  int cfaRows = 2;
  int cfaCols = 2;
  std::vector<std::uint8_t> cfaPattern = {0, 1, 1, 2};  // RGGB
  std::vector<std::uint16_t> blackLevels = {256};
  std::uint16_t whiteLevel = 16383;  // a 14-bit sensor in 16-bit samples
  // Sensor samples as written (width x height, row by row; three per site
  // when `linear`) instead of a mosaic of the picture.
  std::vector<std::uint16_t> samples;
  // A demosaiced (LinearRaw) DNG of three samples per site instead of a CFA one.
  bool linear = false;
};

// The whole file.
Result<std::vector<std::uint8_t>> make(const Options& options);
// Writes the file to `path`.
Result<void> write(const std::string& path, const Options& options);

}  // namespace brivanto::testsupport::dng
