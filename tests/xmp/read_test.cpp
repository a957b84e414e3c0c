// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/xmp/sidecar_read.h"
#include "core/xmp/xmp.h"
#include "testsupport/temp_folder.h"
#include "xmp_test_util.h"

namespace brivanto::xmp {
namespace {

using testing::CapturedLog;
using testing::foreignSidecar;
using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// The sidecar of IMG.CR2 is IMG.xmp beside it, and the photo itself need not exist. Traced from
// the cases: 7 and 9 read 0 while 5 and -1 are kept, the first of two rating elements wins, and an
// element beats an attribute even when its value reads 0. References are decoded in both forms,
// and the xmp namespace is matched by URI, not prefix.
TEST(GetImageMetadata, ReadsSidecars) {
  struct Case {
    const char* title;
    std::string attrs, body;
    int rating;
    std::string label;
  };
  const Case cases[] = {
      {"spaces around digits", "", "<xmp:Rating> 5 </xmp:Rating>", 5, ""},
      {"out of range element", "", "<xmp:Rating>7</xmp:Rating>", 0, ""},
      {"rejected", "", "<xmp:Rating>-1</xmp:Rating><xmp:Label>Red</xmp:Label>", -1, "Red"},
      {"empty label", "", "<xmp:Rating>2</xmp:Rating><xmp:Label></xmp:Label>", 2, ""},
      {"first of two rating elements", "", "<xmp:Rating>1</xmp:Rating><xmp:Rating>4</xmp:Rating>", 1, ""},
      {"attribute form", " xmp:Rating=\"4\" xmp:Label=\"Green\"", "", 4, "Green"},
      {"attribute out of range", " xmp:Rating=\"9\"", "", 0, ""},
      {"element wins over attribute", " xmp:Rating=\"4\" xmp:Label=\"Green\"",
       "<xmp:Rating>2</xmp:Rating><xmp:Label>Blue</xmp:Label>", 2, "Blue"},
      {"an element out of range still wins", " xmp:Rating=\"4\"", "<xmp:Rating>7</xmp:Rating>", 0, ""},
      {"references decoded", "", "<xmp:Label>A&amp;B &#x41;&lt;&#34;</xmp:Label>", 0, "A&B A<\""},
      {"attribute references decoded", " xmp:Label=\"A&amp;B&#10;C\"", "", 0, "A&B\nC"},
      {"element under another prefix", " xmlns:xap=\"http://ns.adobe.com/xap/1.0/\"",
       "<xap:Rating>3</xap:Rating><xap:Label>Purple</xap:Label>", 3, "Purple"},
      {"nothing", "", "<dc:format>image/jpeg</dc:format>", 0, ""},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The same sidecar path is rewritten for each case.
    writeFile(dir.file("IMG.xmp"), foreignSidecar(c.attrs, c.body));
    auto m = GetImageMetadata(dir.file("IMG.CR2"));
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->rating, c.rating);
    EXPECT_EQ(m->label, c.label);
  }
}

// The marks are in the second Description, so reading does not stop at the first one.
TEST(GetImageMetadata, DescriptionsOfOtherSoftware) {
  // exiftool's layout: one Description per namespace, elements.
  const std::string exiftoolStyle =
      "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Image::ExifTool 12.57'>\n"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
      " <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
      "  <dc:subject><rdf:Bag><rdf:li>kw</rdf:li></rdf:Bag></dc:subject>\n"
      " </rdf:Description>\n"
      " <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
      "  <xmp:Label>Yellow</xmp:Label>\n"
      "  <xmp:Rating>3</xmp:Rating>\n"
      " </rdf:Description>\n"
      "</rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end='w'?>";
  TempFolder dir;
  writeFile(dir.file("IMG.xmp"), exiftoolStyle);
  auto m = GetImageMetadata(dir.file("IMG.JPG"));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (Marks{3, "Yellow"}));
}

TEST(GetImageMetadata, BrokenSidecarLogsTwoLinesAndReadsUnmarked) {
  TempFolder dir;
  std::string full = foreignSidecar("", "<xmp:Rating>4</xmp:Rating>");
  // Half the file is a syntax error. GetImageMetadata fails and logs twice: first the
  // unmarshalling error with its source location, then the parse error.
  writeFile(dir.file("IMG.xmp"), full.substr(0, full.size() / 2));
  CapturedLog log;
  auto m = GetImageMetadata(dir.file("IMG.JPG"));
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().message().find("XML syntax error"), std::string::npos);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("level=ERROR"), std::string::npos);
  EXPECT_NE(
      lines[0].find("msg=\"error unmarshalling XMP file\" path=" + dir.file("IMG.xmp") + " err=\"XML syntax"),
      std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("msg=\"error parsing XMP file\" path=" + dir.file("IMG.xmp") + " err="),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[0].find("source=core/xmp/read.cpp:"), std::string::npos) << lines[0];
}

TEST(GetImageMetadata, UnreadableSidecar) {
  TempFolder dir;
  // A directory in place of the sidecar is a read error, logged as a reading error and then as a
  // parse error.
  std::filesystem::create_directory(dir.file("IMG.xmp"));
  CapturedLog log;
  auto m = GetImageMetadata(dir.file("IMG.JPG"));
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message(), "read " + dir.file("IMG.xmp") + ": is a directory");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("msg=\"error reading XMP file\""), std::string::npos);
  EXPECT_NE(lines[1].find("msg=\"error parsing XMP file\""), std::string::npos);
}

TEST(ReadSidecar, MissingSidecarIsTheSentinel) {
  TempFolder dir;
  CapturedLog log;
  // A missing sidecar is the ErrXMPFileNotFound sentinel and is not logged.
  auto r = readSidecar(dir.file("none.xmp"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrXMPFileNotFound));
  EXPECT_EQ(r.error().message(), "XMP file not found");
  EXPECT_TRUE(log.lines().empty());

  // Nothing at all: no sidecar, no packet, no error.
  writeFile(dir.file("IMG.CR2"), "not a jpeg");
  auto m = GetImageMetadata(dir.file("IMG.CR2"));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, Marks{});
  EXPECT_TRUE(log.lines().empty());
}

TEST(ReadSidecar, MarksCarryRatingAndLabel) {
  TempFolder dir;
  writeFile(dir.file("a.xmp"), foreignSidecar(" xmp:Label=\"Blue\"", "<xmp:Rating>5</xmp:Rating>"));
  // A label from an attribute and a rating from an element combine in one Marks, and ratingFound
  // is set because a rating was present.
  auto r = readSidecar(dir.file("a.xmp"));
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->scan.descriptions.size(), 1u);
  EXPECT_EQ(r->marks, (Marks{5, "Blue"}));
  EXPECT_TRUE(r->marks.ratingFound);
  // A photo path with no extension still finds a.xmp beside it.
  auto m = GetImageMetadata(dir.file("a"));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(*m, (Marks{5, "Blue"}));
}

// A FIFO or a device where a sidecar or a photo should be is refused at once
// by every reading method (a blocked read would hold a server thread
// forever); a save then fails and leaves it alone.
TEST(GetImageMetadata, FilesThatAreNotRegularAreRefusedAtOnce) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo(dir.file("S.xmp").c_str(), 0644), 0);  // the sidecar of S.jpg
  ASSERT_EQ(::mkfifo(dir.file("P.jpg").c_str(), 0644), 0);  // a photo without a sidecar
  // There are three cases: a photo whose sidecar is a FIFO, a FIFO photo with no sidecar, and a
  // device with no sidecar.
  for (const std::string& photo : {dir.file("S.jpg"), dir.file("P.jpg"), std::string("/dev/zero")}) {
    SCOPED_TRACE(photo);
    auto marks = GetImageMetadata(photo);
    // Only the FIFO sidecar makes GetImageMetadata fail; a photo that is not a regular file reads
    // unmarked.
    if (photo == dir.file("S.jpg")) {
      ASSERT_FALSE(marks);
      EXPECT_EQ(marks.error().message(), "read " + dir.file("S.xmp") + ": not a regular file");
    } else {
      ASSERT_TRUE(marks);  // no usable packet: unmarked
      EXPECT_EQ(*marks, Marks{});
    }
    // Unlike GetImageMetadata, the label and rating readers fail in all three cases, and so does
    // the save.
    EXPECT_FALSE(GetImageLabel(photo));
    EXPECT_FALSE(ParseImageRating(photo));
    EXPECT_FALSE(SaveImageRating(photo, 3));
  }
  // After the failed saves the FIFO sidecar is still a FIFO, and no sidecar was created for P.jpg.
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("S.xmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(testsupport::fileExists(dir.file("P.xmp")));
}

}  // namespace
}  // namespace brivanto::xmp
