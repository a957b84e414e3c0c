// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/xmp/sidecar.h"
#include "core/xmp/text.h"
#include "testsupport/temp_folder.h"

namespace brivanto::xmp {
namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// One Description in the XMP namespace, with an empty about and the given marks: the input the
// encoder turns into a sidecar.
XMPMetaEncode record(int rating, std::string label) {
  XMPMetaEncode r;
  r.RDF.Description.push_back({std::string(kXMPNamespace), "", rating, std::move(label)});
  return r;
}

// The fixed opening bytes of every encoded sidecar, up to the first mark inside the Description.
const std::string kHead =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.6-c140\" xmlns:x=\"adobe:ns:meta/\">\n"
    "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "    <rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\">\n";
// The fixed closing bytes, with no line end after the final processing instruction.
const std::string kTail =
    "    </rdf:Description>\n"
    "  </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

TEST(EncodeSidecar, WritesExactBytes) {
  struct Case {
    int rating;
    const char* label;
    std::string body;
  };
  const Case cases[] = {
      {-1, "", "      <xmp:Rating>-1</xmp:Rating>\n"},
      {0, "Red", "      <xmp:Rating>0</xmp:Rating>\n      <xmp:Label>Red</xmp:Label>\n"},
      {5, "A&B", "      <xmp:Rating>5</xmp:Rating>\n      <xmp:Label>A&amp;B</xmp:Label>\n"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = dir.file("IMG.xmp");
    ASSERT_TRUE(writeSidecar(path, encodeSidecar(record(c.rating, c.label))));
    std::string bytes = readFile(path);
    EXPECT_EQ(bytes, kHead + c.body + kTail);
    // The prefix is built with an explicit length of 20, so the comparison covers the multibyte
    // sequence in the first processing instruction byte for byte.
    EXPECT_EQ(bytes.substr(0, 20), std::string("<?xpacket begin=\"\xEF\xBB\xBF", 20));
    EXPECT_NE(bytes.back(), '\n');
  }
  // Rating -1 without a label: nine lines, no line end after the last.
  ASSERT_TRUE(writeSidecar(dir.file("n.xmp"), encodeSidecar(record(-1, ""))));
  std::string nine = readFile(dir.file("n.xmp"));
  // Eight line ends give nine lines, because the last line has no terminator.
  EXPECT_EQ(std::count(nine.begin(), nine.end(), '\n'), 8);
}

TEST(WriteSidecar, NewFileMode0644AndWriteFailure) {
  TempFolder dir;
  // A fixed umask makes the 0644 check independent of the environment running the test; the old
  // mask is restored straight after the write.
  mode_t old = umask(022);
  ASSERT_TRUE(writeSidecar(dir.file("a.xmp"), encodeSidecar(record(1, ""))));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(dir.file("a.xmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  auto missingFolder = writeSidecar(dir.file("no/such/a.xmp"), encodeSidecar(record(1, "")));
  ASSERT_FALSE(missingFolder);
  EXPECT_EQ(missingFolder.error().message(), "Error writing file");
  // The missing-folder failure carries only the message, with no underlying cause attached.
  EXPECT_EQ(missingFolder.error().cause(), nullptr);
}

TEST(EscapeXML, Table) {
  // The ampersand and angle brackets get named references and quotes get decimal ones. Tab,
  // newline and CR become hex references so they survive parsing. An invalid byte, a control
  // character or each byte of an encoded surrogate becomes the same three-byte replacement, and
  // valid 4-byte sequences pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"Red", "Red"},
      {"A&B", "A&amp;B"},
      {"<>\"'", "&lt;&gt;&#34;&#39;"},
      {"a\tb\nc\rd", "a&#x9;b&#xA;c&#xD;d"},
      {"\xD0\x9A\xD1\x80\xD0\xB0\xD1\x81\xD0\xBD\xD1\x8B\xD0\xB9",
       "\xD0\x9A\xD1\x80\xD0\xB0\xD1\x81\xD0\xBD\xD1\x8B\xD0\xB9"},
      {"bad\xFFutf", "bad\xEF\xBF\xBDutf"},                      // invalid byte
      {"ctl\x01", "ctl\xEF\xBF\xBD"},                            // outside the XML range
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate, byte by byte
      {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},                  // outside the BMP is fine
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(escapeXML(in), want) << in;
}

TEST(DecodeReferences, UndoesEscaping) {
  for (std::string label : {"A&B", "<x>", "\"quoted\" 'single'", "tab\there\nline\rcr", "&amp; literal"}) {
    EXPECT_EQ(decodeReferences(escapeXML(label)), label);
  }
  // Decimal and hex references are decoded. An unknown entity, a bare ampersand, reference zero
  // and a surrogate code point are left exactly as written.
  EXPECT_EQ(decodeReferences("&#82;ed&#x20;&unknown; & &#0; &#xD800;"), "Red &unknown; & &#0; &#xD800;");
}

TEST(SidecarPath, LongFormOnlyWhenItExists) {
  TempFolder dir;
  const std::string p = dir.path();
  struct Case {
    std::string photo, want;
  };
  // The short form drops only the last extension. A name without a dot gets .xmp appended, and a
  // leading-dot name counts as all extension. The path is normalised, and a relative path stays
  // relative.
  const Case cases[] = {
      {p + "/IMG_0042.CR2", p + "/IMG_0042.xmp"},
      {p + "/README", p + "/README.xmp"},
      {p + "/.hidden", p + "/.xmp"},
      {p + "/archive.tar.gz", p + "/archive.tar.xmp"},
      {p + "//sub/../IMG_1.JPG", p + "/IMG_1.xmp"},
      {"IMG_1.JPG", "IMG_1.xmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(sidecarPath(c.photo), c.want) << c.photo;

  writeFile(dir.file("IMG_0042.xmp"), "short");
  writeFile(dir.file("IMG_0042.CR2.xmp"), "long");
  // Once IMG_0042.CR2.xmp exists it wins over the short form, which also exists.
  EXPECT_EQ(sidecarPath(dir.file("IMG_0042.CR2")), dir.file("IMG_0042.CR2.xmp"));
  // No case-insensitive lookup.
  writeFile(dir.file("IMG_7.JPG.XMP"), "upper");
  EXPECT_EQ(sidecarPath(dir.file("IMG_7.JPG")), dir.file("IMG_7.xmp"));
}

TEST(SidecarPath, UnqueryableLongFormCountsAsExisting) {
  if (geteuid() == 0) {
    // Root passes every permission check; ENOTDIR stands in for "cannot be queried".
    TempFolder dir;
    writeFile(dir.file("IMG.CR2"), "x");
    // A path under a regular file fails with ENOTDIR and still counts as existing. A plain missing
    // name counts as absent.
    EXPECT_TRUE(checkFileExists(dir.file("IMG.CR2/x")));
    EXPECT_FALSE(checkFileExists(dir.file("none")));
    return;
  }
  TempFolder dir;
  std::string locked = dir.file("locked");
  mkdir(locked.c_str(), 0700);
  writeFile(locked + "/IMG.CR2.xmp", "x");
  // With mode 0 on the folder the long form cannot be looked up, and sidecarPath still picks it
  // instead of falling back to the short form.
  chmod(locked.c_str(), 0);
  EXPECT_EQ(sidecarPath(locked + "/IMG.CR2"), locked + "/IMG.CR2.xmp");
  // Permission is restored so TempFolder can remove the folder.
  chmod(locked.c_str(), 0700);
}

}  // namespace
}  // namespace brivanto::xmp
