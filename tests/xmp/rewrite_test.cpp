// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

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

// Returns s with only the first occurrence of from swapped for to, so replaced("a=4 b=4", "4",
// "2") gives "a=2 b=4". A miss is a non-fatal failure that names the missing text, and s then
// comes back unchanged, so the case still runs and reports its own mismatch.
std::string replaced(std::string s, std::string_view from, std::string_view to) {
  std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Keyword bag passed as element content to foreignSidecar, so each rewrite case also proves that
// unrelated content before or after the mark survives byte for byte.
const char* kDevelop =
    "   <dc:subject>\n"
    "    <rdf:Bag>\n"
    "     <rdf:li>kw1</rdf:li>\n"
    "    </rdf:Bag>\n"
    "   </dc:subject>\n";

// One rewrite scenario: the sidecar bytes before the save, the mark to save, the exact bytes
// expected after it, and the marks a read must then give. check saves the rating when one is set
// and otherwise dereferences label, so every case must set at least one of the two.
struct Case {
  const char* title;
  std::string before;
  std::optional<int> rating;
  std::optional<std::string> label;
  std::string after;
  Marks reads;
};

// The sidecar is written as IMG.xmp and the save goes through IMG.NEF, so the save must find it by
// stem. Bytes are compared before the read-back. A failing ASSERT leaves only this call, so the
// loop in the caller still runs the next case.
void check(const Case& c) {
  SCOPED_TRACE(c.title);
  TempFolder dir;
  writeFile(dir.file("IMG.xmp"), c.before);
  if (c.rating) {
    ASSERT_TRUE(SaveImageRating(dir.file("IMG.NEF"), *c.rating));
  } else {
    ASSERT_TRUE(SaveImageLabel(dir.file("IMG.NEF"), *c.label));
  }
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), c.after);
  auto m = GetImageMetadata(dir.file("IMG.NEF"));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(*m, c.reads);
}

// Each expected result is the input with just the mark's text edited, so any other byte the save
// touches (order, quoting, whitespace, the keyword bag) fails the comparison.
TEST(ForeignSidecar, ChangesOnlyTheMarkInPlace) {
  // attrs holds both marks as Description attributes followed by dc:format, elems holds them as
  // elements after the keyword bag, and bare has neither mark.
  const std::string attrs =
      foreignSidecar("\n    xmp:Rating=\"4\"\n    xmp:Label=\"Red\"\n    dc:format=\"x\"", kDevelop);
  const std::string elems = foreignSidecar(
      "", std::string(kDevelop) + "   <xmp:Label>Red</xmp:Label>\n   <xmp:Rating>4</xmp:Rating>\n");
  const std::string bare = foreignSidecar("\n    dc:format=\"x\"", kDevelop);
  // Removing a label drops the attribute or element together with its preceding line break and
  // indent. A new mark goes on its own line after the last attribute, with that attribute's
  // indent. An empty label where none exists changes nothing, and an absent rating reads as 0. A
  // self-closing element is opened and closed around the value and keeps its attributes and the
  // space before the slash. A mark inside a comment is not found, so the rating is added as a new
  // attribute instead.
  const Case cases[] = {
      {"attribute rating", attrs, 2, {}, replaced(attrs, "xmp:Rating=\"4\"", "xmp:Rating=\"2\""), {2, "Red"}},
      {"attribute label",
       attrs,
       {},
       "A&B",
       replaced(attrs, "xmp:Label=\"Red\"", "xmp:Label=\"A&amp;B\""),
       {4, "A&B"}},
      {"attribute label removed", attrs, {}, "", replaced(attrs, "\n    xmp:Label=\"Red\"", ""), {4, ""}},
      {"element rating", elems, -1, {}, replaced(elems, ">4<", ">-1<"), {-1, "Red"}},
      {"element label", elems, {}, "Blue", replaced(elems, ">Red<", ">Blue<"), {4, "Blue"}},
      {"element label removed with its line",
       elems,
       {},
       "",
       replaced(elems, "\n   <xmp:Label>Red</xmp:Label>", ""),
       {4, ""}},
      {"rating added after the last attribute",
       bare,
       5,
       {},
       replaced(bare, "dc:format=\"x\"", "dc:format=\"x\"\n    xmp:Rating=\"5\""),
       {5, ""}},
      {"label added",
       bare,
       {},
       "Purple",
       replaced(bare, "dc:format=\"x\"", "dc:format=\"x\"\n    xmp:Label=\"Purple\""),
       {0, "Purple"}},
      {"empty label on a sidecar without one changes nothing", bare, {}, "", bare, {0, ""}},
      {"self-closing element",
       foreignSidecar("", "   <xmp:Rating/>\n   <dc:format>x</dc:format>\n"),
       3,
       {},
       foreignSidecar("", "   <xmp:Rating>3</xmp:Rating>\n   <dc:format>x</dc:format>\n"),
       {3, ""}},
      {"self-closing element keeps its attributes",
       foreignSidecar("", "   <xmp:Label xml:lang=\"x-default\" dc:note='a b' />\n"),
       {},
       "Red",
       foreignSidecar("", "   <xmp:Label xml:lang=\"x-default\" dc:note='a b' >Red</xmp:Label>\n"),
       {0, "Red"}},
      {"a mark inside a comment is text, not a mark",
       foreignSidecar("", "   <!-- <xmp:Rating>3</xmp:Rating> -->\n"),
       5,
       {},
       foreignSidecar("\n    xmp:Rating=\"5\"", "   <!-- <xmp:Rating>3</xmp:Rating> -->\n"),
       {5, ""}},
  };
  // Every case runs even after one fails, because check's ASSERTs return only from check.
  for (const Case& c : cases) check(c);
}

// Covers where an added mark lands when the XMP namespace, its prefix, the Description or the RDF
// element is missing or used differently.
TEST(ForeignSidecar, NamespacesAndMissingDescriptions) {
  // Compact packets with no whitespace, so each expected string shows exactly where inserted text
  // lands.
  const std::string head =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
  const std::string tail = "</rdf:RDF></x:xmpmeta>";
  const std::string dcOnly = head + "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>" + tail;
  const std::string xap =
      head + "<rdf:Description xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" xap:CreatorTool=\"t\"/>" + tail;
  // The root binds the prefix xmp to another URI and the Description inherits it, so writing
  // xmp:Rating here would put the mark in the wrong namespace.
  const std::string clash =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmlns:xmp=\"urn:not-xmp\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description><xmp:Other>1</xmp:Other>"
      "</rdf:Description>" +
      tail;
  const std::string noDescription = head + "<!-- keep -->" + tail;
  const std::string noRDF = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- keep --></x:xmpmeta>";
  // The first Description declares only dc. The label sits in a second Description that declares
  // the XMP namespace.
  const std::string labelElsewhere =
      head +
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"x\"/>"
      "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"><xmp:Label>Red</xmp:Label>"
      "</rdf:Description>" +
      tail;
  // Expected behaviour across these cases. The namespace is declared on the Description that gets
  // the mark. An existing prefix for it is reused. A taken prefix becomes xmp1. A missing
  // Description is created with rdf:about and its own rdf declaration, inside a new RDF when that
  // is missing too. A new rating joins the Description already holding the label rather than the
  // first one.
  const Case cases[] = {
      {"xmp declared where it is added",
       dcOnly,
       1,
       {},
       replaced(dcOnly, "/>", " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"1\"/>"),
       {1, ""}},
      {"an existing prefix of the namespace is used",
       xap,
       2,
       {},
       replaced(xap, "\"t\"", "\"t\" xap:Rating=\"2\""),
       {2, ""}},
      {"a prefix taken by another namespace is avoided",
       clash,
       4,
       {},
       replaced(clash, "<rdf:Description>",
                "<rdf:Description xmlns:xmp1=\"http://ns.adobe.com/xap/1.0/\" xmp1:Rating=\"4\">"),
       {4, ""}},
      {"a Description is added to an empty RDF",
       noDescription,
       3,
       {},
       replaced(
           noDescription, "-->",
           "--><rdf:Description xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" rdf:about=\"\" "
           "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/>"),
       {3, ""}},
      {"an RDF is added to a bare root",
       noRDF,
       {},
       "Green",
       replaced(noRDF, "-->",
                "--><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" rdf:about=\"\" "
                "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Label=\"Green\"/></rdf:RDF>"),
       {0, "Green"}},
      {"the rating joins the Description that holds the label",
       labelElsewhere,
       5,
       {},
       replaced(labelElsewhere, "xap/1.0/\">", "xap/1.0/\" xmp:Rating=\"5\">"),
       {5, "Red"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ForeignSidecar, OurOwnContentIsRewrittenWhole) {
  // A sidecar holding nothing but a rating, in another program's layout,
  // becomes exactly what we write.
  TempFolder dir;
  writeFile(dir.file("IMG.xmp"),
            "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Image::ExifTool 12.57'>\n"
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n\n"
            " <rdf:Description rdf:about=''\n  xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
            "  <xmp:Rating>3</xmp:Rating>\n </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
            "<?xpacket end='w'?>");
  // Saved through a JPEG name; the sidecar is still found by stem, so IMG.xmp is the file
  // rewritten.
  ASSERT_TRUE(SaveImageLabel(dir.file("IMG.JPG"), "Red"));
  XMPMetaEncode want;
  // The whole file is expected to become the encoder's output: the rating 3 read from the old
  // layout is kept, and the new label is added.
  want.RDF.Description.push_back({std::string(kXMPNamespace), "", 3, "Red"});
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), encodeSidecar(want));
}

TEST(ForeignSidecar, AMarkInACommentNeverBlocksLaterSaves) {
  // The commented-out element is text: the real attribute reads and takes
  // every save, and the comment stays as it was.
  TempFolder dir;
  const std::string comment = "<!-- <xmp:Rating>5</xmp:Rating><xmp:Label>Red</xmp:Label> -->\n";
  writeFile(dir.file("IMG.xmp"), foreignSidecar(" xmp:Rating=\"2\"", comment));
  // Collects log output for the whole sequence; it must stay empty, so neither the reads nor the
  // saves warn about the commented-out marks.
  CapturedLog log;
  EXPECT_EQ(*GetImageMetadata(dir.file("IMG.CR2")), (Marks{2, ""}));
  ASSERT_TRUE(SaveImageRating(dir.file("IMG.CR2"), 1));
  ASSERT_TRUE(SaveImageLabel(dir.file("IMG.CR2"), "Green"));
  ASSERT_TRUE(SaveImageRating(dir.file("IMG.CR2"), 4));
  // The label is appended after the rating attribute with a single space, matching the existing
  // attribute's spacing, and the comment bytes are untouched.
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), foreignSidecar(" xmp:Rating=\"4\" xmp:Label=\"Green\"", comment));
  EXPECT_EQ(*GetImageMetadata(dir.file("IMG.CR2")), (Marks{4, "Green"}));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace brivanto::xmp
