// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/jpeg/segments.h"
#include "core/xmp/jpeg.h"
#include "core/xmp/xmp.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/samples.h"
#include "testsupport/temp_folder.h"
#include "xmp_test_util.h"

namespace brivanto::xmp {
namespace {

using jpeg::ByteSource;
using jpeg::findXMPSegment;
using jpeg::MemorySource;
using testing::CapturedLog;
using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::tinyJPEG;
using testsupport::withSegment;
using testsupport::withXMP;
using testsupport::writeFile;

// A JPEG sample whose embedded packet has one Description with neither mark.
const std::string kBlueSquare = (testsupport::samplesDir() / "exif-samples/jpg/xmp/BlueSquare.jpg").string();

// descriptionAttrs is spliced into the Description start tag just before "/>", so a caller may
// close the tag and open elements. The 64 spaces and three NUL bytes after the end instruction act
// as packet padding; packetText drops the trailing NULs and keeps the spaces.
std::string embeddedPacket(std::string_view descriptionAttrs) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"" +
         std::string(descriptionAttrs) +
         "/></rdf:RDF></x:xmpmeta>"
         "<?xpacket end=\"w\"?>" +
         std::string(64, ' ') + std::string(3, '\0');
}

TEST(Embedded, RealFileFromPhotoshop) {
  auto r = parseJpegFile(kBlueSquare);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->RDF.Description.size(), 1u);
  EXPECT_FALSE(r->RDF.Description[0].marks.ratingFound);
  EXPECT_EQ(r->RDF.Description[0].marks, Marks{});
  auto m = GetImageMetadata(kBlueSquare);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, Marks{});
  auto rating = ParseImageRating(kBlueSquare);
  ASSERT_TRUE(rating);
  EXPECT_EQ(*rating, 0);
}

TEST(Embedded, GeneratedPackets) {
  TempFolder dir;
  std::string jpeg = tinyJPEG();
  struct Case {
    const char* title;
    std::string file;
    std::optional<int> rating;  // nullopt: parseJpegFile fails
    std::string error;
    std::string label = "";
  };
  // The element case closes the first Description and opens a second, whose start tag the helper's
  // "/>" then closes. Its marks therefore sit in elements, and ParseImageRating reads them, unlike
  // decodePacket's attribute-only rating. A packet with no Description gives 0 without error. In
  // the two-packet case the 5 shows that the packet added by the outer withXMP call is taken, and
  // the Exif APP1 added last is passed over because it lacks the XMP identifier.
  const Case cases[] = {
      {"attribute marks", withXMP(jpeg, embeddedPacket(" xmp:Rating=\"4\" xmp:Label=\"Red\"")), 4, "", "Red"},
      {"element marks, as exiftool writes them",
       withXMP(
           jpeg,
           embeddedPacket(
               "><xmp:Rating>3</xmp:Rating><xmp:Label>Blue</xmp:Label></rdf:Description><rdf:Description")),
       3, "", "Blue"},
      {"no packet", jpeg, std::nullopt, "XMP segment not found"},
      {"rdf:RDF root", withXMP(jpeg, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"),
       std::nullopt, "Error decoding XMP segment: expected element type <xmpmeta> but have <RDF>"},
      {"fractional rating", withXMP(jpeg, embeddedPacket(" xmp:Rating=\"2.5\"")), std::nullopt,
       "Error decoding XMP segment: Rating attribute \"2.5\": not an integer"},
      {"no '<'", withXMP(jpeg, "no xml here"), std::nullopt, "Error: valid XML not found in XMP segment"},
      {"no description", withXMP(jpeg, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"), 0, ""},
      {"first APP1 with the identifier counts",
       withSegment(
           withXMP(withXMP(jpeg, embeddedPacket(" xmp:Rating=\"1\"")), embeddedPacket(" xmp:Rating=\"5\"")),
           0xE1, std::string("Exif\0\0", 6) + "junk"),
       5, ""},
      {"not a JPEG", "GIF89a", std::nullopt, "error parsing JPEG file: not a JPEG file"},
      {"truncated header", jpeg.substr(0, 10), std::nullopt, "error parsing JPEG file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    writeFile(dir.file("IMG.jpg"), c.file);
    auto r = ParseImageRating(dir.file("IMG.jpg"));
    if (c.rating) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(*r, *c.rating);
    } else {
      ASSERT_FALSE(r);
      // Only a prefix of the message is compared, so the truncated-header case checks just "error
      // parsing JPEG file: " and not the reason after it.
      EXPECT_EQ(r.error().message().substr(0, c.error.size()), c.error);
    }
    // The listing never sees an error of the embedded read.
    auto m = GetImageMetadata(dir.file("IMG.jpg"));
    ASSERT_TRUE(m);
    // GetImageMetadata turns every embedded failure into unmarked, so the expected rating falls
    // back to 0 and the label to its empty default.
    EXPECT_EQ(*m, (Marks{c.rating.value_or(0), c.label}));
  }
}

// A missing file's error keeps the operating-system error as its cause, so isNotExist still holds
// through the "error parsing JPEG file" wrapper. A JPEG without XMP matches the
// ErrXMPSegmentNotFound sentinel through is().
TEST(Embedded, ErrorsKeepTheirCauses) {
  TempFolder dir;
  auto missing = parseJpegFile(dir.file("none.jpg"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "error parsing JPEG file: open " + dir.file("none.jpg") + ": no such file or directory");
  ASSERT_NE(missing.error().cause(), nullptr);
  EXPECT_TRUE(missing.error().isNotExist());

  writeFile(dir.file("plain.jpg"), tinyJPEG());
  auto none = parseJpegFile(dir.file("plain.jpg"));
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is(ErrXMPSegmentNotFound));
}

// Records how far into the data the walk looked.
class WatchedSource : public ByteSource {
 public:
  explicit WatchedSource(std::string_view data) : inner_(data) {}
  Result<std::string_view> read(std::uint64_t offset, std::size_t length) override {
    // furthest is the largest end offset requested so far, offset plus length, whether or not the
    // inner source can serve it.
    furthest = std::max<std::uint64_t>(furthest, offset + length);
    return inner_.read(offset, length);
  }
  std::uint64_t furthest = 0;

 private:
  MemorySource inner_;
};

TEST(FindXMPSegment, StopsAtStartOfScan) {
  // A 5000-byte Exif APP1 before the scan must be stepped over before the SOS marker is reached.
  std::string jpeg = withSegment(tinyJPEG(64, 64), 0xE1, std::string("Exif\0\0", 6) + std::string(5000, 'e'));
  std::size_t sos = jpeg.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  // A packet placed after the scan data starts is not looked for.
  std::string late = jpeg.substr(0, jpeg.size() - 2) + "\xFF\xE1" + std::string("\x00\x30", 2) +
                     testsupport::xmpPayload("<x/>").substr(0, 46) + "\xFF\xD9";
  WatchedSource source(late);
  auto r = findXMPSegment(source);
  ASSERT_TRUE(r) << r.error().message();
  // Success with an empty result means no segment was found, as opposed to an error.
  EXPECT_FALSE(*r);
  // No request may end more than 64 bytes past the two SOS marker bytes.
  EXPECT_LE(source.furthest, sos + 2 + 64);

  // Scan data that is garbage or cut off does not matter.
  std::string cutData = jpeg.substr(0, sos + 10);
  MemorySource cut(cutData);
  auto c = findXMPSegment(cut);
  ASSERT_TRUE(c);
  EXPECT_FALSE(*c);
}

TEST(FindXMPSegment, MalformedHeaders) {
  // Each header must be reported as an error, not as a missing segment. A length of 1 is shorter
  // than the length field itself, and a length of 0x100 claims more bytes than follow.
  const std::pair<const char*, std::string> cases[] = {
      {"no SOI", "\xFF\xD9"},
      {"empty", ""},
      {"garbage where a marker belongs", std::string("\xFF\xD8\x00\x00", 4)},
      {"length below two", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6)},
      {"segment past the end", std::string("\xFF\xD8\xFF\xE0\x01\x00xx", 8)},
      {"XMP segment past the end",
       std::string("\xFF\xD8\xFF\xE1\x01\x00", 6) + testsupport::xmpPayload("<x")},
      {"marker zero", std::string("\xFF\xD8\xFF\x00", 4)},
  };
  for (const auto& [title, data] : cases) {
    MemorySource s(data);
    auto r = findXMPSegment(s);
    EXPECT_FALSE(r) << title;
  }
  // Fill bytes and standalone markers are walked over.
  std::string ok = std::string("\xFF\xD8\xFF\xFF\xD0", 5) + "\xFF\xE1" + std::string("\x00\x23", 2) +
                   testsupport::xmpPayload("<a/>") + "\xFF\xDA";
  MemorySource s(ok);
  auto r = findXMPSegment(s);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(*r);
  EXPECT_EQ(packetText(**r), "<a/>");
}

TEST(PacketText, FromFirstBracketWithoutTrailingZeros) {
  // The text starts at the first '<', so leading spaces go; trailing NULs are cut, but the two
  // spaces before them stay. A payload without '<' gives nullopt.
  EXPECT_EQ(packetText(testsupport::xmpPayload(std::string("  <a/>  \0\0", 10))), "<a/>  ");
  EXPECT_EQ(packetText(testsupport::xmpPayload("none")), std::nullopt);
}

}  // namespace
}  // namespace brivanto::xmp
