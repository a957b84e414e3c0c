// SPDX-License-Identifier: GPL-3.0-or-later
// Sidecar text from anywhere: the decoder must reject or accept it cleanly,
// and a change of the marks in an accepted one must still decode.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/xmp/decode.h"
#include "core/xmp/marks.h"
#include "core/xmp/rewrite.h"

using namespace brivanto::xmp;

namespace {

void mustDecode(const std::string& text, const char* what) {
  if (!scanPacket(text)) {
    std::fprintf(stderr, "%s: the changed packet does not decode\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto scan = scanPacket(text);
  if (!scan) return 0;
  Marks marks = readMarks(*scan);
  (void)marks;
  mustDecode(rewriteMarks(text, *scan, -1, std::nullopt), "rating");
  mustDecode(rewriteMarks(text, *scan, std::nullopt, std::string("A&B \"<x>\"")), "label");
  mustDecode(rewriteMarks(text, *scan, std::nullopt, std::string()), "label removed");
  return 0;
}
