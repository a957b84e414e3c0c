// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG headers from anywhere: the segment walk must end cleanly on any bytes.
#include <cstdint>
#include <string_view>

#include "core/jpeg/segments.h"
#include "core/xmp/decode.h"
#include "core/xmp/jpeg.h"

using namespace brivanto::xmp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brivanto::jpeg::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  auto segment = brivanto::jpeg::findXMPSegment(source);
  if (!segment || !*segment) return 0;
  if (auto text = packetText(**segment)) (void)decodePacket(*text);
  return 0;
}
