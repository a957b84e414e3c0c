// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/raw/libraw/kyocera_header.h"

#include <unistd.h>
#include <array>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "support/fs.h"

namespace brivanto::raw {
namespace {

// Bytes read before any field is parsed; a file shorter than this is not taken as such a header.
constexpr std::size_t kHeaderSize = 156;

// The camera writes its texts back to front.
std::string reversedText(std::string_view bytes) {
  std::string s(bytes.rbegin(), bytes.rend());
  // Reversed, the padding NULs lead.
  std::size_t start = s.find_first_not_of('\0');
  // A field of only NULs yields the empty string.
  return image::cleanCameraText(start == std::string::npos ? "" : std::string_view(s).substr(start));
}

std::uint32_t bigEndian32(std::string_view b, std::size_t at) {
  auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
  // Assembles four bytes from `at`, most significant first; `at + 3` must lie inside `b`.
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

std::optional<image::CaptureTime> parseTime(const std::string& text) {
  std::tm tm{};
  int year, month, day, hour, minute, second;
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) !=
      6) {
    return std::nullopt;
  }
  // Second 60 passes as a leap second, which mktime normalises into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  // The camera's clock is local time, as in EXIF.
  std::time_t t = std::mktime(&tm);
  // mktime returns -1 when the local time cannot be represented.
  if (t == -1) return std::nullopt;
  return image::localCaptureTime(std::chrono::sys_seconds(std::chrono::seconds(t)));
}

}  // namespace

std::optional<image::PhotoMetadata> readKyoceraHeader(const std::string& path) {
  auto file = fs::openRegularFile(path);
  if (!file) return std::nullopt;
  std::string h(kHeaderSize, '\0');
  std::size_t got = 0;
  while (got < kHeaderSize) {
    ssize_t n = ::read(file->get(), h.data() + got, kHeaderSize - got);
    // An interrupted read is retried; an error or end of file before 156 bytes gives nullopt.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  // The make field doubles as the signature, so other files are rejected before any field is
  // parsed.
  if (std::string_view(h).substr(0x19, 7) != "ARECOYK") return std::nullopt;

  image::PhotoMetadata m;
  m.CameraMake = reversedText(std::string_view(h).substr(0x19, 7));
  m.CameraModel = reversedText(std::string_view(h).substr(0x0c, 12));
  m.CapturedAt = parseTime(reversedText(std::string_view(h).substr(0x21, 20)));
  // ISO as a step of the third-stop scale from ISO 25.
  static constexpr std::array<int, 13> kISO = {25, 32, 40, 50, 64, 80, 100, 125, 160, 200, 250, 320, 400};
  std::uint32_t iso = bigEndian32(h, 0x34);
  // Codes 7 to 19 index the table (7 gives ISO 25, 13 gives ISO 100); other codes leave ISO unset.
  if (iso >= 7 && iso < 7 + kISO.size()) m.ISO = kISO[iso - 7];
  // Eight steps per doubling from 1/16000 s: 0 gives 1/16000 s, 64 gives 256/16000 s.
  m.Shutter = std::exp2(bigEndian32(h, 0x38) / 8.0) / 16000;
  // Every 16 steps double the f-number: 48 gives 2^3, f/8.
  m.Aperture = std::exp2(bigEndian32(h, 0x58) / 16.0);
  m.FocalLength = bigEndian32(h, 0x70);
  return m;
}

}  // namespace brivanto::raw
