// SPDX-License-Identifier: GPL-3.0-or-later
// Image URLs and their Range headers from anywhere: decoding must end
// cleanly, decode exactly once, and ranges must stay inside the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/file_responder.h"
#include "server/url_path.h"

using namespace brivanto::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto path = decodeURLPath(in)) {
    // Decoding never grows the text, and a text without "%" comes back as it is.
    if (path->size() > in.size()) std::abort();
    if (in.find('%') == std::string_view::npos && *path != in) std::abort();
    (void)containsDotDot(*path);
  }
  // The same bytes as a Range value against files of a few sizes.
  for (std::uint64_t fileSize :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}, std::uint64_t{1} << 40}) {
    std::vector<ByteRange> ranges;
    if (parseRange(in, fileSize, ranges) == RangeParse::Ok) {
      for (const auto& r : ranges) {
        if (r.length == 0 || r.first >= fileSize || r.length > fileSize - r.first) std::abort();
      }
    }
  }
  (void)parseHTTPDate(in);
  return 0;
}
