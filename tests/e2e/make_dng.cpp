// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a DNG fixture for the end-to-end tests:
//   e2e_make_dng <path> <preview width> <preview height> [blown]
// A preview of 0 x 0 leaves the embedded preview out. With "blown" the top
// half of the sensor sits at the white level (the rest well under it); the
// picture otherwise keeps headroom, so no sample clips.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/dng_writer.h"

int main(int argc, char** argv) {
  const bool blown = argc == 5 && std::string(argv[4]) == "blown";
  if (argc != 4 && !blown) {
    std::fprintf(stderr, "usage: %s <path> <preview width> <preview height> [blown]\n", argv[0]);
    return 2;
  }
  namespace dng = brivanto::testsupport::dng;
  dng::Options options;
  options.width = 1200;
  options.height = 800;
  options.previewWidth = std::atoi(argv[2]);
  options.previewHeight = std::atoi(argv[3]);
  if (options.previewWidth <= 0 || options.previewHeight <= 0) options.preview = dng::Preview::None;
  if (blown) {
    for (int y = 0; y < options.height; ++y)
      for (int x = 0; x < options.width; ++x)
        options.samples.push_back(y < options.height / 2 ? options.whiteLevel : std::uint16_t{4000});
  }
  if (auto written = dng::write(argv[1], options); !written) {
    std::fprintf(stderr, "%s: %s\n", argv[1], written.error().message().c_str());
    return 1;
  }
  return 0;
}
