// SPDX-License-Identifier: GPL-3.0-or-later
// Sidecars are shared with other photo software: what we write must read
// the same in exiftool and exiv2, and what they write must read right here
// and survive our saves.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "core/xmp/xmp.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"

namespace brivanto::xmp {
namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// Standard output of a shell command (paths here are plain temp paths).
std::string shell(const std::string& command) {
  std::unique_ptr<FILE, decltype(&pclose)> p(popen((command + " 2>/dev/null").c_str(), "r"), &pclose);
  if (!p) return "";
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p.get())) out.append(buf.data(), n);
  return out;
}

bool have(const char* tool) {
  return !shell(std::string("command -v ") + tool).empty();
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(have("exiftool")) << "exiftool (libimage-exiftool-perl) is needed";
    ASSERT_TRUE(have("exiv2")) << "exiv2 is needed";
  }
  // exiftool's reading of the properties, rating and label left out.
  static std::string otherProperties(const std::string& sidecar) {
    std::string all = shell("exiftool -j -G1 -XMP:all -x XMP-xmp:Rating -x XMP-xmp:Label " + sidecar);
    // The first line names the file; the rest must not change.
    return all.substr(all.find('\n', all.find("SourceFile")));
  }
  TempFolder dir;
};

TEST_F(Interop, PeersReadWhatWeWrite) {
  std::string photo = dir.file("IMG_1.CR2");
  ASSERT_TRUE(SaveImageRating(photo, 3));
  ASSERT_TRUE(SaveImageLabel(photo, "Red"));
  std::string sidecar = dir.file("IMG_1.xmp");
  EXPECT_EQ(shell("exiftool -s3 -XMP-xmp:Rating -XMP-xmp:Label " + sidecar), "3\nRed\n");
  EXPECT_EQ(shell("exiv2 -PkV -K Xmp.xmp.Rating -K Xmp.xmp.Label " + sidecar),
            "set Xmp.xmp.Rating                                3\n"
            "set Xmp.xmp.Label                                 Red\n");

  ASSERT_TRUE(SaveImageRating(photo, -1));
  ASSERT_TRUE(SaveImageLabel(photo, "A&B <x>"));
  EXPECT_EQ(shell("exiftool -s3 -XMP-xmp:Rating -XMP-xmp:Label " + sidecar), "-1\nA&B <x>\n");
  EXPECT_EQ(shell("exiv2 -Pv -K Xmp.xmp.Label " + sidecar), "A&B <x>\n");
}

TEST_F(Interop, ExiftoolSidecarsReadAndKeepTheirProperties) {
  std::string sidecar = dir.file("IMG_2.xmp");
  shell("exiftool -q -o " + sidecar +
        " -XMP-xmp:Rating=4 -XMP-xmp:Label=Yellow -XMP-dc:Subject=kw1 -XMP-dc:Subject=kw2"
        " '-XMP-dc:Creator=Jane Doe' -XMP-crs:Exposure2012=+0.5 -XMP-crs:Version=15.0 "
        "-XMP-xmp:CreatorTool=cam");
  ASSERT_TRUE(testsupport::fileExists(sidecar));
  std::string photo = dir.file("IMG_2.NEF");
  EXPECT_EQ(*GetImageMetadata(photo), (Marks{4, "Yellow"}));
  std::string others = otherProperties(sidecar);
  ASSERT_NE(others.find("Jane Doe"), std::string::npos);

  ASSERT_TRUE(SaveImageRating(photo, 1));
  ASSERT_TRUE(SaveImageLabel(photo, "Blue"));
  EXPECT_EQ(shell("exiftool -s3 -XMP-xmp:Rating -XMP-xmp:Label " + sidecar), "1\nBlue\n");
  EXPECT_EQ(otherProperties(sidecar), others);
  ASSERT_TRUE(SaveImageLabel(photo, ""));
  EXPECT_EQ(shell("exiftool -s3 -XMP-xmp:Rating -XMP-xmp:Label " + sidecar), "1\n");
  EXPECT_EQ(otherProperties(sidecar), others);
  EXPECT_EQ(*GetImageMetadata(photo), (Marks{1, ""}));
}

TEST_F(Interop, Exiv2SidecarsUseAttributes) {
  std::string sidecar = dir.file("IMG_3.xmp");
  // exiv2 rewrites an existing sidecar in its own layout (attributes).
  std::string photo = dir.file("IMG_3.ARW");
  ASSERT_TRUE(SaveImageRating(photo, 0));
  shell(
      "exiv2 -M'set Xmp.xmp.Rating 5' -M'set Xmp.xmp.Label Green' -M'set Xmp.dc.subject kw'"
      " -M'set Xmp.crs.Exposure2012 +0.5' -M'set Xmp.dc.creator Jane' " +
      sidecar);
  ASSERT_NE(readFile(sidecar).find("xmp:Rating=\"5\""), std::string::npos) << readFile(sidecar);
  EXPECT_EQ(*GetImageMetadata(photo), (Marks{5, "Green"}));
  std::string others = otherProperties(sidecar);

  ASSERT_TRUE(SaveImageRating(photo, 2));
  EXPECT_EQ(shell("exiv2 -Pv -K Xmp.xmp.Rating -K Xmp.xmp.Label " + sidecar), "Green\n2\n");
  EXPECT_EQ(otherProperties(sidecar), others);
  ASSERT_TRUE(SaveImageLabel(photo, "Purple"));
  EXPECT_EQ(shell("exiftool -s3 -XMP-xmp:Rating -XMP-xmp:Label " + sidecar), "2\nPurple\n");
  EXPECT_EQ(otherProperties(sidecar), others);
}

// exiftool writes the marks of an embedded packet as elements, exiv2 as
// attributes: both read as they were written, before any save of ours.
TEST_F(Interop, JPEGsMarkedByPeersReadTheirEmbeddedMarks) {
  struct Case {
    const char* tool;
    std::string command;
  } cases[] = {
      {"exiftool", "exiftool -q -overwrite_original -XMP:Rating=4 -XMP:Label=Red "},
      {"exiv2", "exiv2 -M'set Xmp.xmp.Rating 4' -M'set Xmp.xmp.Label Red' "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    std::string photo = dir.file(std::string(c.tool) + ".jpg");
    writeFile(photo, testsupport::tinyJPEG());
    shell(c.command + photo);
    ASSERT_EQ(shell("exiftool -s3 -XMP-xmp:Rating -XMP-xmp:Label " + photo), "4\nRed\n");

    EXPECT_EQ(*GetImageMetadata(photo), (Marks{4, "Red"}));
    EXPECT_EQ(*GetImageLabel(photo), "Red");
    EXPECT_EQ(*ParseImageRating(photo), 4);
    // The first save starts from them.
    ASSERT_TRUE(SaveImageLabel(photo, "Blue"));
    EXPECT_EQ(*GetImageMetadata(photo), (Marks{4, "Blue"}));
    EXPECT_TRUE(testsupport::fileExists(dir.file(std::string(c.tool) + ".xmp")));
  }
}

}  // namespace
}  // namespace brivanto::xmp
