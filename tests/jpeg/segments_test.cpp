// SPDX-License-Identifier: GPL-3.0-or-later
// The one JPEG header walk and its finders, over every case where the
// walkers this program once had read a header differently.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/jpeg/byte_source.h"
#include "core/jpeg/exif_orientation.h"
#include "core/jpeg/exif_thumb.h"
#include "core/jpeg/segments.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"

namespace brivanto::jpeg {
namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// Encode the low 16 bits of v in big- or little-endian order: 0x0112 gives 01 12 or 12 01.
std::string be16(unsigned v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
std::string le16(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A TIFF stream whose only directory holds one Orientation entry of `type`
// (3 SHORT, 2 ASCII ...) with `value`.
std::string tiffWithOrientation(bool bigEndian, unsigned type, unsigned value) {
  auto u16 = [&](unsigned v) { return bigEndian ? be16(v) : le16(v); };
  // A 32-bit value is written as two 16-bit halves, high half first for big-endian and low half
  // first for little-endian.
  auto u32 = [&](unsigned v) { return bigEndian ? be16(v >> 16) + be16(v & 0xFFFF) : le16(v & 0xFFFF) + le16(v >> 16); };
  // The byte-order mark, followed by 42 in that same order.
  std::string t = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  t += u32(8);                                 // first directory
  t += u16(1);                                 // one entry
  t += u16(0x0112) + u16(type) + u32(1);       // Orientation, one value
  // The value field holds four bytes, and a two-byte value fills the first two of them.
  t += u16(value) + std::string(2, '\0');      // the value, left-justified
  t += u32(0);                                 // no next directory
  return t;
}

// Frames a marker segment. The big-endian length counts its own two bytes, so a 10-byte payload
// gets the length 12 (00 0C).
std::string segment(unsigned char marker, std::string_view payload) {
  return std::string("\xFF") + static_cast<char>(marker) + be16(static_cast<unsigned>(payload.size() + 2)) +
         std::string(payload);
}

const std::string kSOI("\xFF\xD8", 2);
// A start-of-scan segment followed by scan bytes; the header walk must stop here.
const std::string kSOS = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "scan data";
// The exact payload the Exif finder must return: the identifier and a big-endian TIFF stream with
// orientation 6.
const std::string kExifPayload = std::string(kExifIdentifier) + tiffWithOrientation(true, 3, 6);
const std::string kExif = segment(0xE1, kExifPayload);
const std::string kXMPPayload = std::string(kXMPIdentifier) + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
const std::string kXMP = segment(0xE1, kXMPPayload);
const std::string kJFIF = segment(0xE0, std::string("JFIF\0\x01\x02\x00\x00\x01\x00\x01\x00\x00", 14));

// Found returns the payload. Absent succeeds with nothing. Truncated fails with ErrTruncated.
// Malformed fails with any other error.
enum class Outcome { Found, Absent, Truncated, Malformed };

struct Case {
  const char* title;
  std::string data;
  Outcome exif;
  Outcome xmp = Outcome::Absent;
};

TEST(JPEGHeaderWalk, FindersOverMemoryAndFile) {
  // RSTn, TEM and a second SOI have no length field and must be stepped over, while runs of FF
  // before a marker are fill bytes. SOS or EOI ends the search before a later Exif block. Data
  // that ends inside the header fails both finders, because neither can finish the walk. A length
  // below 2, a non-FF byte, FF 00 or a missing SOI is malformed.
  const Case cases[] = {
      {"Exif first", kSOI + kExif + kSOS, Outcome::Found},
      {"Exif after APP0 and an XMP APP1", kSOI + kJFIF + kXMP + kExif + kSOS, Outcome::Found, Outcome::Found},
      {"XMP only", kSOI + kXMP + kSOS, Outcome::Absent, Outcome::Found},
      {"restart markers stand alone", kSOI + "\xFF\xD0\xFF\xD7" + kExif + kSOS, Outcome::Found},
      {"TEM stands alone", kSOI + "\xFF\x01" + kExif + kSOS, Outcome::Found},
      {"a repeated SOI stands alone", kSOI + kSOI + kExif + kSOS, Outcome::Found},
      {"fill bytes before markers", kSOI + "\xFF\xFF\xFF" + kJFIF + "\xFF\xFF" + kExif + kSOS, Outcome::Found},
      {"start of scan before the Exif block", kSOI + kJFIF + kSOS + kExif, Outcome::Absent},
      {"end of image before the Exif block", kSOI + "\xFF\xD9" + kExif, Outcome::Absent},
      {"APP1 too short for the identifier", kSOI + segment(0xE1, "Exi") + kSOS, Outcome::Absent},
      {"Exif segment cut short", kSOI + kExif.substr(0, kExif.size() - 5), Outcome::Truncated,
       Outcome::Truncated},
      {"XMP segment cut short", kSOI + kXMP.substr(0, 40), Outcome::Truncated, Outcome::Truncated},
      {"ends after a segment", kSOI + kJFIF, Outcome::Truncated, Outcome::Truncated},
      {"ends inside a length", kSOI + std::string("\xFF\xE0\x00", 3), Outcome::Truncated, Outcome::Truncated},
      {"empty", "", Outcome::Truncated, Outcome::Truncated},
      {"length below two", kSOI + std::string("\xFF\xE0\x00\x01", 4) + kExif, Outcome::Malformed,
       Outcome::Malformed},
      {"a byte where a marker belongs", kSOI + std::string("\x00\x00", 2) + kExif, Outcome::Malformed, Outcome::Malformed},
      {"marker zero", kSOI + std::string("\xFF\x00", 2) + kExif, Outcome::Malformed, Outcome::Malformed},
      {"no SOI", kExif + kSOS, Outcome::Malformed, Outcome::Malformed},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    writeFile(dir.file("a.jpg"), c.data);
    // Opening succeeds even for the empty file, so every expected error comes from the finders.
    auto file = FileSource::open(dir.file("a.jpg"));
    ASSERT_TRUE(file) << file.error().message();
    MemorySource memory(c.data);
    // Both sources must give the same answer for every case.
    for (ByteSource* source : {static_cast<ByteSource*>(&memory), static_cast<ByteSource*>(file->get())}) {
      // Each tuple holds the expected outcome, the finder and its payload. A finder returns a
      // result wrapping an optional payload, which is why two dereferences reach the bytes.
      for (auto [want, find, payload] :
           {std::tuple{c.exif, &findExifSegment, std::string_view(kExifPayload)},
            std::tuple{c.xmp, &findXMPSegment, std::string_view(kXMPPayload)}}) {
        auto r = find(*source);
        switch (want) {
          case Outcome::Found:
            ASSERT_TRUE(r) << r.error().message();
            ASSERT_TRUE(*r);
            EXPECT_EQ(**r, payload);
            break;
          case Outcome::Absent:
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_FALSE(*r);
            break;
          case Outcome::Truncated:
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().is(ErrTruncated)) << r.error().message();
            break;
          case Outcome::Malformed:
            ASSERT_FALSE(r);
            EXPECT_FALSE(r.error().is(ErrTruncated)) << r.error().message();
            break;
        }
      }
    }
    // The thumbnail maker's reading of the same header: a cut-off header asks
    // for more of the file, a malformed one has no Exif block.
    ExifThumbInfo info;
    // The thumbnail reader maps outcomes this way: Found stays Found, Truncated becomes NeedMore,
    // and Absent and Malformed both become Absent. It reports orientation 6 only when the block is
    // found, and 1 otherwise.
    const ExifScan scan = readJPEGExif(c.data, info);
    const ExifScan want = c.exif == Outcome::Found       ? ExifScan::Found
                          : c.exif == Outcome::Truncated ? ExifScan::NeedMore
                                                         : ExifScan::Absent;
    EXPECT_EQ(scan, want);
    EXPECT_EQ(info.orientation, c.exif == Outcome::Found ? 6 : 1);
  }
}

// At this level the messages carry no stage prefix; the EXIF reader adds that.
TEST(JPEGHeaderWalk, NoSOIAndCutHeadersReadAsTheReadersReport) {
  MemorySource png(std::string("\x89PNG\r\n\x1a\n", 8));
  auto r = findExifSegment(png);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "not a JPEG file");
  MemorySource empty("");
  auto e = findExifSegment(empty);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), "unexpected end of JPEG data");
}

TEST(JPEGHeaderWalk, VisitorStopsTheWalk) {
  std::string data = kSOI + kJFIF + kExif + kSOS;
  MemorySource source(data);
  std::vector<std::uint8_t> seen;
  // SOI is not passed to the visitor. Returning Stop at the APP1 segment ends the walk, and the
  // result is true.
  auto r = walkSegments(source, [&](const Segment& s) -> Result<Walk> {
    seen.push_back(s.marker);
    return s.marker == 0xE1 ? Walk::Stop : Walk::Continue;
  });
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(*r);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0xE0, 0xE1}));

  // A fresh source, because the first walk has already consumed part of the data.
  MemorySource whole(data);
  seen.clear();
  auto all = walkSegments(whole, [&](const Segment& s) -> Result<Walk> {
    seen.push_back(s.marker);
    return Walk::Continue;
  });
  ASSERT_TRUE(all);
  // SOS is not handed to the visitor. A walk that reaches it without being stopped reports false.
  EXPECT_FALSE(*all);  // the start of scan ended it
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0xE0, 0xE1}));
}

// Only an integer value from 1 to 8 is kept. Zero, values above 8, other kinds and unreadable
// streams all read as 1, upright.
TEST(ExifOrientation, IntegersFromOneToEightElseUpright) {
  struct OrientationCase {
    const char* title;
    std::string tiff;
    int want;
  } cases[] = {
      {"big-endian 6", tiffWithOrientation(true, 3, 6), 6},
      {"little-endian 6", tiffWithOrientation(false, 3, 6), 6},
      {"big-endian 8", tiffWithOrientation(true, 3, 8), 8},
      {"little-endian 3", tiffWithOrientation(false, 3, 3), 3},
      {"zero", tiffWithOrientation(false, 3, 0), 1},
      {"nine", tiffWithOrientation(true, 3, 9), 1},
      {"a large value", tiffWithOrientation(false, 3, 0x0106), 1},
      {"not an integer kind", tiffWithOrientation(false, 2, 0x3600), 1},
      {"not a TIFF stream", "garbage that is no TIFF header", 1},
      {"empty", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.tiff.data()), c.tiff.size());
    EXPECT_EQ(exifOrientation(bytes), c.want);
    // The thumbnail maker reads the same value from the block in a JPEG.
    ExifThumbInfo info;
    // The block is found even when its TIFF stream is garbage or empty, because finding depends
    // only on the APP1 identifier. The orientation then falls back to 1.
    std::string jpeg = kSOI + segment(0xE1, std::string(kExifIdentifier) + c.tiff) + kSOS;
    ASSERT_EQ(readJPEGExif(jpeg, info), ExifScan::Found);
    EXPECT_EQ(info.orientation, c.want);
  }
}

}  // namespace
}  // namespace brivanto::jpeg
