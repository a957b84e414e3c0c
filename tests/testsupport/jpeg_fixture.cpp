// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport/jpeg_fixture.h"

#include <turbojpeg.h>

#include <stdexcept>
#include <vector>

namespace brivanto::testsupport {

std::string tinyJPEG(int width, int height) {
  // Every byte is 128, so the picture is flat mid-grey.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 3), 128);
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Pitch 0 means rows are packed at width*3 bytes. The output uses 4:2:0 subsampling at quality
  // 90.
  int rc = tjCompress2(h, pixels.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
  std::string jpeg;
  if (rc == 0) jpeg.assign(reinterpret_cast<const char*>(out), size);
  // The buffer and handle are released before any throw, so a failed compress leaks neither.
  tjFree(out);
  tjDestroy(h);
  if (rc != 0) throw std::runtime_error("tjCompress2 failed");
  return jpeg;
}

std::string withSegment(const std::string& jpeg, unsigned char marker, std::string_view payload) {
  // The length field counts its own two bytes but not the marker. A 100-byte payload gives 102,
  // written 0x00 0x66.
  std::size_t length = payload.size() + 2;
  if (length > 0xFFFF) throw std::invalid_argument("segment too long");
  std::string seg;
  seg += '\xFF';
  seg += static_cast<char>(marker);
  seg += static_cast<char>(length >> 8);
  seg += static_cast<char>(length & 0xFF);
  seg += payload;
  // The segment goes after the first two bytes, the start-of-image marker, ahead of every existing
  // segment.
  return jpeg.substr(0, 2) + seg + jpeg.substr(2);
}

std::string xmpPayload(std::string_view packet) {
  // 29 is the 28-character identifier plus its terminating NUL, which the explicit length keeps.
  std::string p("http://ns.adobe.com/xap/1.0/\0", 29);
  p += packet;
  return p;
}

std::string withXMP(const std::string& jpeg, std::string_view packet) {
  return withSegment(jpeg, 0xE1, xmpPayload(packet));
}

}  // namespace brivanto::testsupport
