// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/bindings.h"
#include "core/xmp/sidecar.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"

namespace brivanto::app {
namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::tinyJPEG;
using testsupport::withXMP;
using testsupport::writeFile;

// Reveal is never reached in these tests, so this stub just fails.
class NoFileManager : public desktop::FileManager {
 public:
  Result<void> Reveal(const Context&, const std::string&) override { return fail("unused"); }
};

// Builds the expected sidecar bytes through the same encoder, from one Description in the XMP
// namespace, so tests can compare files byte for byte.
std::string sidecar(int rating, const std::string& label) {
  xmp::XMPMetaEncode r;
  r.RDF.Description.push_back({std::string(xmp::kXMPNamespace), "", rating, label});
  return xmp::encodeSidecar(r);
}

class Ratings : public ::testing::Test {
 protected:
  // The App is built directly and never started, so these calls run without a shell.
  App app{std::make_unique<NoFileManager>()};
  TempFolder dir;
};

// A raw with a companion JPEG writes its mark to the short-form stem.xmp shared with the JPEG. No
// long-form IMG_1.CR2.xmp is created.
TEST_F(Ratings, RawAndCompanionShareTheShortFormSidecar) {
  writeFile(dir.file("IMG_1.CR2"), "raw");
  writeFile(dir.file("IMG_1.JPG"), tinyJPEG());
  ASSERT_TRUE(app.SaveImageRating(dir.file("IMG_1.CR2"), 4));
  ASSERT_TRUE(app.SaveImageLabel(dir.file("IMG_1.CR2"), "Red"));
  EXPECT_EQ(readFile(dir.file("IMG_1.xmp")), sidecar(4, "Red"));
  EXPECT_FALSE(fileExists(dir.file("IMG_1.CR2.xmp")));
}

// The existing long-form sidecar keeps its own Blue label when only the rating changes. The short
// form is created with an empty label. The next label update then reaches both files.
TEST_F(Ratings, LongFormBesideTheRawAndTheCompanionBothGetTheMark) {
  writeFile(dir.file("IMG_2.NEF"), "raw");
  writeFile(dir.file("IMG_2.jpeg"), tinyJPEG());
  writeFile(dir.file("IMG_2.NEF.xmp"), sidecar(1, "Blue"));
  ASSERT_TRUE(app.SaveImageRating(dir.file("IMG_2.NEF"), 5));
  EXPECT_EQ(readFile(dir.file("IMG_2.NEF.xmp")), sidecar(5, "Blue"));
  EXPECT_EQ(readFile(dir.file("IMG_2.xmp")), sidecar(5, ""));
  ASSERT_TRUE(app.SaveImageLabel(dir.file("IMG_2.NEF"), "Green"));
  EXPECT_EQ(readFile(dir.file("IMG_2.NEF.xmp")), sidecar(5, "Green"));
  EXPECT_EQ(readFile(dir.file("IMG_2.xmp")), sidecar(5, "Green"));
}

TEST_F(Ratings, FailuresArePlainSentences) {
  writeFile(dir.file("IMG_3.CR2"), "raw");
  // The sidecar is deliberately truncated XML, so decoding it fails.
  writeFile(dir.file("IMG_3.xmp"), "<x:xmpmeta");  // broken
  auto r = app.SaveImageRating(dir.file("IMG_3.CR2"), 2);
  ASSERT_FALSE(r);
  // The outward error is a fixed sentence per operation, with no cause chained behind it.
  EXPECT_EQ(r.error().message(), "Failed to save image rating");
  EXPECT_EQ(r.error().cause(), nullptr);
  auto l = app.SaveImageLabel(dir.file("IMG_3.CR2"), "Red");
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().message(), "Failed to save image label");

  // The companion's own failure comes back unchanged.
  writeFile(dir.file("IMG_4.ARW"), "raw");
  writeFile(dir.file("IMG_4.ARW.xmp"), sidecar(0, ""));
  // The companion JPEG embeds XMP whose root is RDF rather than xmpmeta, so decoding it fails.
  writeFile(dir.file("IMG_4.JPG"), withXMP(tinyJPEG(), "<rdf:RDF xmlns:rdf=\"urn:x\"/>"));
  auto c = app.SaveImageRating(dir.file("IMG_4.ARW"), 3);
  ASSERT_FALSE(c);
  // The companion's decoding error is returned verbatim.
  EXPECT_EQ(c.error().message(),
            "Error decoding XMP segment: expected element type <xmpmeta> but have <RDF>");
  // The long-form sidecar already holds the new rating 3, so it is written before the companion
  // fails, and it is not rolled back.
  EXPECT_EQ(readFile(dir.file("IMG_4.ARW.xmp")), sidecar(3, ""));
}

TEST_F(Ratings, Getters) {
  // The embedded XMP sets a rating but no label, so the label getter gives "".
  writeFile(dir.file("IMG_5.JPG"), withXMP(tinyJPEG(),
                                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                           "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                                           "xmp:Rating=\"4\"/></rdf:RDF></x:xmpmeta>"));
  EXPECT_EQ(*app.GetImageRating(dir.file("IMG_5.JPG")), 4);
  EXPECT_EQ(*app.GetImageLabel(dir.file("IMG_5.JPG")), "");

  writeFile(dir.file("IMG_6.CR2"), "raw");
  // A raw with no sidecar or XMP has nothing to read, so both getters fail with their fixed
  // sentences.
  auto rating = app.GetImageRating(dir.file("IMG_6.CR2"));
  ASSERT_FALSE(rating);
  EXPECT_EQ(rating.error().message(), "Failed to get image rating");
  auto label = app.GetImageLabel(dir.file("IMG_6.CR2"));
  ASSERT_FALSE(label);
  EXPECT_EQ(label.error().message(), "Failed to get image label");

  // -1 is accepted and stored like any other rating.
  ASSERT_TRUE(app.SaveImageRating(dir.file("IMG_6.CR2"), -1));
  EXPECT_EQ(readFile(dir.file("IMG_6.xmp")), sidecar(-1, ""));
  ASSERT_TRUE(app.SaveImageLabel(dir.file("IMG_6.CR2"), "Purple"));
  EXPECT_EQ(*app.GetImageLabel(dir.file("IMG_6.CR2")), "Purple");
}

TEST_F(Ratings, BoundForThePage) {
  std::string photo = dir.file("IMG_7.CR2");
  writeFile(photo, "raw");
  // Arguments are a JSON array in the method's parameter order. A void success comes back as
  // {"result":null}, and a failure as {"error": message}.
  EXPECT_EQ(callBound(app, "SaveImageRating", "[\"" + photo + "\",3]").body, R"({"result":null})");
  EXPECT_EQ(callBound(app, "SaveImageLabel", "[\"" + photo + "\",\"Yellow\"]").body, R"({"result":null})");
  EXPECT_EQ(callBound(app, "GetImageLabel", "[\"" + photo + "\"]").body, R"({"result":"Yellow"})");
  EXPECT_EQ(callBound(app, "GetImageRating", "[\"" + photo + "\"]").body,
            R"({"error":"Failed to get image rating"})");
  EXPECT_EQ(readFile(dir.file("IMG_7.xmp")), sidecar(3, "Yellow"));
}

}  // namespace
}  // namespace brivanto::app
