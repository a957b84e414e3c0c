// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/xmp/decode.h"

#include <gtest/gtest.h>

namespace brivanto::xmp {
namespace {

// Wraps the given Description markup in an XMP packet: an xpacket instruction with no end
// instruction, a newline, the root start tag built from root (name plus attributes), and an
// rdf:RDF element that declares both the rdf and xmp prefixes, so cases can write xmp:Rating
// without declaring it.
std::string packet(std::string_view descriptions,
                   std::string_view root = "x:xmpmeta xmlns:x=\"adobe:ns:meta/\"") {
  // The closing tag takes the root text up to its first space, e.g. "x:xmpmeta" from the default;
  // a root with no space gives npos, and substr then keeps the whole string.
  std::string r(root.substr(0, root.find(' ')));
  return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<" + std::string(root) +
         "><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">" +
         std::string(descriptions) + "</rdf:RDF></" + r + ">";
}

// decodePacket reads a rating only from attributes of top-level Descriptions. Any attribute whose
// local name is Rating counts, whatever its namespace or prefix. RDF and Description are matched
// by local name, and of the three only the root's namespace is checked.
TEST(DecodePacket, RecognisesRatingAttributes) {
  struct Case {
    const char* title;
    std::string text;
    std::vector<std::optional<int>> want;  // the attribute rating per Description
  };
  // Traced: " 2 " followed by m:Rating="4" gives 4, so white space is trimmed and the last Rating
  // attribute wins. An empty value gives 0. A Description without the attribute gives nullopt but
  // still takes a slot, so positions follow document order.
  const Case cases[] = {
      {"attribute", packet("<rdf:Description xmp:Rating=\"3\"/>"), {3}},
      {"any prefix, white space, last wins",
       packet("<rdf:Description xmlns:m=\"urn:m\" xmp:Rating=\" 2 \" m:Rating=\"4\"/>"),
       {4}},
      {"empty value reads 0", packet("<rdf:Description xmp:Rating=\"\"/>"), {0}},
      {"elements are not read",
       packet("<rdf:Description><xmp:Rating>5</xmp:Rating></rdf:Description>"),
       {std::nullopt}},
      {"descriptions in order",
       packet("<rdf:Description/><rdf:Description xmp:Rating=\"-1\"/>"),
       {std::nullopt, -1}},
      {"nested descriptions are not taken",
       packet("<rdf:Description><xmp:X><rdf:Description xmp:Rating=\"1\"/></xmp:X></rdf:Description>"),
       {std::nullopt}},
      {"root bound through another prefix",
       "<meta:xmpmeta xmlns:meta=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"urn:anything\"><q:Description "
       "xmlns:q=\"urn:q\" Rating=\"1\"/></r:RDF></meta:xmpmeta>",
       {1}},
      {"default namespace root",
       "<xmpmeta xmlns=\"adobe:ns:meta/\"><RDF><Description/></RDF></xmpmeta>",
       {std::nullopt}},
      {"what follows the root is not examined",
       packet("<rdf:Description xmp:Rating=\"2\"/>") + "<unclosed>&undefined;",
       {2}},
      {"declaration and comments before the root",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- c -->" + packet("<rdf:Description/>"),
       {std::nullopt}},
      {"no RDF", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto d = decodePacket(c.text);
    // ASSERT ends the whole test at the first case that fails to decode, so later cases are not
    // run; SCOPED_TRACE names the failing one.
    ASSERT_TRUE(d) << d.error().message();
    std::vector<std::optional<int>> got;
    for (const auto& desc : d->RDF.Description) {
      // rating is read only when ratingFound is set; otherwise the slot is nullopt.
      got.push_back(desc.marks.ratingFound ? std::optional<int>(desc.marks.rating) : std::nullopt);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(DecodePacket, Failures) {
  struct Case {
    const char* title;
    std::string text;
    const char* message;  // a part of the message
  };
  const Case cases[] = {
      {"rdf:RDF root", "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>",
       "expected element type <xmpmeta> but have <RDF>"},
      {"xmpmeta in another namespace", "<x:xmpmeta xmlns:x=\"urn:other\"/>",
       "expected element type <xmpmeta>"},
      {"fractional rating", packet("<rdf:Description xmp:Rating=\"2.5\"/>"),
       "Rating attribute \"2.5\": not an integer"},
      {"white space only", packet("<rdf:Description xmp:Rating=\"  \"/>"),
       "Rating attribute \"\": not an integer"},
      {"mismatched tags", packet("<rdf:Description></rdf:Descr>"),
       "XML syntax error on line 2: mismatched tag"},
      {"unquoted attribute", packet("<rdf:Description a=1/>"), "XML syntax error"},
      {"undefined entity", packet("<rdf:Description>&nbsp;</rdf:Description>"), "undefined entity"},
      {"control character", packet("<rdf:Description>\x01</rdf:Description>"), "XML syntax error"},
      {"truncated", packet("<rdf:Description/>").substr(0, 120), "XML syntax error"},
      {"empty", "", "XML syntax error"},
      {"no element", "<?xpacket begin=\"\"?>", "XML syntax error"},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + packet(""),
       "unsupported encoding"},
      {"other version", "<?xml version=\"1.1\"?>" + packet(""), "unsupported version"},
      {"unbound prefix", "<x:xmpmeta/>", "XML syntax error"},
      {"entity declarations", "<!DOCTYPE x [<!ENTITY e \"Red\">]>" + packet(""), "entity declarations"},
      {"invalid UTF-8", packet("<rdf:Description>\xFF</rdf:Description>"), "XML syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto d = decodePacket(c.text);
    ASSERT_FALSE(d);
    // Only a substring of the message is required, so the wording around it may change.
    EXPECT_NE(d.error().message().find(c.message), std::string::npos) << d.error().message();
  }
}

// scanPacket sets foreign when a packet holds anything beyond our own layout: one Description with
// an empty rdf:about that holds xmp:Rating and xmp:Label. The root's xmptk attribute, its default
// namespace declaration and the byte-order mark in begin do not make it foreign.
TEST(ScanPacket, TellsOurOwnContentFromForeign) {
  const std::string ours =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.6-c140\" xmlns:x=\"adobe:ns:meta/\">\n"
      "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "    <rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\">\n"
      "      <xmp:Rating>3</xmp:Rating>\n"
      "      <xmp:Label>Red</xmp:Label>\n"
      "    </rdf:Description>\n"
      "  </rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  auto scan = scanPacket(ours);
  ASSERT_TRUE(scan);
  EXPECT_FALSE(scan->foreign);

  // Each case adds exactly one thing to our layout. Even a bare namespace declaration, a comment,
  // a non-empty rdf:about or a repeated Rating element is enough.
  const std::pair<const char*, std::string> foreign[] = {
      {"other property",
       packet("<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"x\"/>")},
      {"other namespace only", packet("<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>")},
      {"two descriptions", packet("<rdf:Description/><rdf:Description/>")},
      {"comment", packet("<!-- keep me --><rdf:Description/>")},
      {"about with a value", packet("<rdf:Description rdf:about=\"uuid:1\"/>")},
      {"other element", packet("<rdf:Description><xmp:CreatorTool>x</xmp:CreatorTool></rdf:Description>")},
      {"text", packet("<rdf:Description>words</rdf:Description>")},
      {"two rating elements",
       packet("<rdf:Description><xmp:Rating>1</xmp:Rating><xmp:Rating>2</xmp:Rating></rdf:Description>")},
  };
  for (const auto& [title, text] : foreign) {
    auto s = scanPacket(text);
    ASSERT_TRUE(s) << title;
    EXPECT_TRUE(s->foreign) << title;
  }
  // Rating and label as attributes are ours too.
  auto attrs = scanPacket(packet("<rdf:Description rdf:about=\"\" xmp:Rating=\"2\" xmp:Label=\"Blue\"/>"));
  ASSERT_TRUE(attrs);
  EXPECT_FALSE(attrs->foreign);
}

}  // namespace
}  // namespace brivanto::xmp
