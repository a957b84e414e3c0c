// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/jpeg/exif_tags.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace brivanto::jpeg::detail {
namespace {

// Each of these tag numbers gets one slot in ExifTags. A tag not listed here is never found.
constexpr std::uint16_t kPixelXDimension = 0xA002;
constexpr std::uint16_t kPixelYDimension = 0xA003;
constexpr std::uint16_t kMake = 0x010F;
constexpr std::uint16_t kModel = 0x0110;
constexpr std::uint16_t kLensMake = 0xA433;
constexpr std::uint16_t kLensModel = 0xA434;
constexpr std::uint16_t kISOSpeedRatings = 0x8827;
constexpr std::uint16_t kExposureTime = 0x829A;
constexpr std::uint16_t kFNumber = 0x829D;
constexpr std::uint16_t kFocalLength = 0x920A;
constexpr std::uint16_t kExposureBiasValue = 0x9204;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kDateTime = 0x0132;
constexpr std::uint16_t kSubSecTimeOriginal = 0x9291;
constexpr std::uint16_t kSubSecTime = 0x9290;
constexpr std::uint16_t kOrientation = 0x0112;

// When one tag number turns up in several directories, the higher rank wins. So a tag in both the
// Photo and Image groups is read from Photo.
int directoryRank(const std::string& group) {
  if (group == "Photo") return 4;
  if (group == "Image") return 3;
  if (group == "GPSInfo") return 2;
  if (group == "Iop") return 1;
  return 0;  // thumbnails, sub-images, maker notes: not ours
}

// Rational and floating types are excluded, so exifInt and exifFloat give 0 for a tag stored as a
// fraction.
bool isIntegerKind(Exiv2::TypeId t) {
  switch (t) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
      return true;
    default:
      return false;
  }
}

// The ASCII tag's bytes as stored (Exiv2 keeps any NULs).
const std::string* asciiBytes(const Exiv2::Exifdatum* d) {
  // The type check comes before the cast. value_ is the stored string with any trailing NULs,
  // which callers cut off themselves.
  if (d == nullptr || d->typeId() != Exiv2::asciiString) return nullptr;
  const auto* v = dynamic_cast<const Exiv2::AsciiValue*>(&d->value());
  return v != nullptr ? &v->value_ : nullptr;
}

// Needs exactly n decimal digits starting at pos. The check fails on text that is too short or on
// any non-digit, and `out` may hold a partial value afterwards.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool isLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `month` must already be 1..12; parseExifDateTime checks that before calling.
int daysIn(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

}  // namespace

// One pass over every datum. Each datum goes to the slot with its tag number, and replaces the
// slot's datum only with a strictly higher rank, so of two equal ranks the first met stays. The
// slots hold pointers into `data`, which must outlive this object.
ExifTags::ExifTags(const Exiv2::ExifData& data)
    : slots_{{{kPixelXDimension},
              {kPixelYDimension},
              {kMake},
              {kModel},
              {kLensMake},
              {kLensModel},
              {kISOSpeedRatings},
              {kExposureTime},
              {kFNumber},
              {kFocalLength},
              {kExposureBiasValue},
              {kDateTimeOriginal},
              {kDateTime},
              {kSubSecTimeOriginal},
              {kSubSecTime},
              {kOrientation}}} {
  for (const auto& d : data) {
    for (auto& s : slots_) {
      if (s.tag != d.tag()) continue;
      int rank = directoryRank(d.groupName());
      if (rank > s.rank) s = Slot{s.tag, &d, rank};
      break;
    }
  }
}

// A linear search over the fixed slots. It returns null for a tag without a slot or one never
// seen.
const Exiv2::Exifdatum* ExifTags::find(std::uint16_t tag) const {
  for (const auto& s : slots_) {
    if (s.tag == tag) return s.datum;
  }
  return nullptr;
}

int ExifTags::exifInt(std::uint16_t tag) const {
  const auto* d = find(tag);
  // Missing, non-integer and empty tags give 0, as does a value outside int's range.
  if (d == nullptr || !isIntegerKind(d->typeId()) || d->count() == 0) return 0;
  long v = d->value().toLong(0);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(v);
}

double ExifTags::exifFloat(std::uint16_t tag) const {
  const auto* d = find(tag);
  if (d == nullptr || !isIntegerKind(d->typeId()) || d->count() == 0) return 0;
  // Only the first value is used. An ISO stored as a rational yields 0 here.
  return static_cast<double>(d->value().toLong(0));
}

// A zero denominator gives 0. An integer-typed tag matches neither cast and also gives 0.
// ExposureTime 1/250 gives 0.004.
double ExifTags::exifRationalFloat(std::uint16_t tag) const {
  const auto* d = find(tag);
  if (d == nullptr || d->count() == 0) return 0;
  // Read the stored pair: Exiv2's own conversions squeeze unsigned values
  // into signed ones.
  if (const auto* u = dynamic_cast<const Exiv2::URationalValue*>(&d->value()); u && !u->value_.empty()) {
    auto [num, den] = u->value_.front();
    return den == 0 ? 0 : static_cast<double>(num) / static_cast<double>(den);
  }
  if (const auto* s = dynamic_cast<const Exiv2::RationalValue*>(&d->value()); s && !s->value_.empty()) {
    auto [num, den] = s->value_.front();
    return den == 0 ? 0 : static_cast<double>(num) / static_cast<double>(den);
  }
  return 0;
}

std::string ExifTags::exifString(std::uint16_t tag) const {
  const std::string* bytes = asciiBytes(find(tag));
  if (bytes == nullptr) return "";
  return bytes->substr(0, bytes->find('\0'));
}

std::optional<image::CaptureTime> ExifTags::exifDateTime() const {
  // DateTimeOriginal wins whenever it is present, even if it is not ASCII; DateTime is then not
  // tried. The sub-second tag read is the one paired with the chosen time.
  const bool original = find(kDateTimeOriginal) != nullptr;
  const std::string* bytes = asciiBytes(original ? find(kDateTimeOriginal) : find(kDateTime));
  if (bytes == nullptr) return std::nullopt;
  auto t = parseExifDateTime(*bytes);
  if (t) {
    if (const std::string* sub = asciiBytes(find(original ? kSubSecTimeOriginal : kSubSecTime))) {
      t->subSecondMs = parseExifSubSeconds(*sub);
    }
  }
  return t;
}

int parseExifSubSeconds(std::string_view text) {
  // The digits of a decimal fraction of the second ("25" is 0.25 s); any
  // other character ends them (cameras pad with spaces or NULs).
  int ms = 0;
  // Only the first three digits count, scaled to milliseconds. For example, "5" gives 500, "25"
  // gives 250, "1234" gives 123 and " 5" gives 0.
  int digitsRead = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || digitsRead == 3) break;
    ms = ms * 10 + (c - '0');
    ++digitsRead;
  }
  if (digitsRead == 0) return 0;
  for (; digitsRead < 3; ++digitsRead) ms *= 10;
  return ms;
}

std::optional<image::CaptureTime> parseExifDateTime(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  int year, month, day, hour, minute, second;
  // "2024:05:01 14:03:22"; the hour may have one digit.
  if (!digits(text, 0, 4, year) || text.size() < 5 || text[4] != ':' || !digits(text, 5, 2, month) ||
      text.size() < 8 || text[7] != ':' || !digits(text, 8, 2, day) || text.size() < 11 || text[10] != ' ') {
    return std::nullopt;
  }
  std::size_t pos = 11;
  // A ':' at index 12 means the hour is one digit at index 11. So "2024:05:01 9:03:22" has pos 12
  // after the hour, and its length must be 18.
  std::size_t hourDigits = text.size() > 12 && text[12] != ':' ? 2 : 1;
  if (!digits(text, pos, hourDigits, hour)) return std::nullopt;
  pos += hourDigits;
  // The length must match exactly, so any trailing character other than a NUL rejects the text.
  if (text.size() != pos + 6 || text[pos] != ':' || !digits(text, pos + 1, 2, minute) ||
      text[pos + 3] != ':' || !digits(text, pos + 4, 2, second)) {
    return std::nullopt;
  }
  // Feb 29 passes only in leap years; second 60 and hour 24 are rejected.
  if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // the zone's rule for that date decides
  // mktime reads the fields as local wall time. localCaptureTime then attaches the zone's offset
  // at the resulting instant.
  std::time_t t = std::mktime(&tm);
  return image::localCaptureTime(std::chrono::sys_seconds(std::chrono::seconds(t)));
}

image::PhotoMetadata metadataFromExif(const Exiv2::ExifData& data) {
  ExifTags tags(data);
  image::PhotoMetadata m;
  m.Width = tags.exifInt(kPixelXDimension);
  m.Height = tags.exifInt(kPixelYDimension);
  m.CameraMake = image::cleanCameraText(tags.exifString(kMake));
  m.CameraModel = image::cleanCameraText(tags.exifString(kModel));
  m.LensMake = image::cleanCameraText(tags.exifString(kLensMake));
  m.LensModel = image::cleanCameraText(tags.exifString(kLensModel));
  m.ISO = tags.exifFloat(kISOSpeedRatings);
  m.Shutter = tags.exifRationalFloat(kExposureTime);
  m.Aperture = tags.exifRationalFloat(kFNumber);
  m.FocalLength = tags.exifRationalFloat(kFocalLength);
  m.ExposureBias = tags.exifRationalFloat(kExposureBiasValue);
  m.CapturedAt = tags.exifDateTime();
  // This is the raw integer, not limited to 1..8 the way orientationOf limits it. A missing tag
  // gives 0.
  m.Orientation = tags.exifInt(kOrientation);
  return m;
}

}  // namespace brivanto::jpeg::detail
