// Writes a DNG fixture for the end-to-end tests:
//   e2e_make_dng <path> <preview width> <preview height>
// A preview of 0 x 0 leaves the embedded preview out.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/dng_writer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <path> <preview width> <preview height>\n", argv[0]);
    return 2;
  }
  namespace dng = brivanto::testsupport::dng;
  dng::Options options;
  options.width = 1200;
  options.height = 800;
  options.previewWidth = std::atoi(argv[2]);
  options.previewHeight = std::atoi(argv[3]);
  if (options.previewWidth <= 0 || options.previewHeight <= 0) options.preview = dng::Preview::None;
  if (auto written = dng::write(argv[1], options); !written) {
    std::fprintf(stderr, "%s: %s\n", argv[1], written.error().message().c_str());
    return 1;
  }
  return 0;
}
