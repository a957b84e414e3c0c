// SPDX-License-Identifier: GPL-3.0-or-later
// Sidecars written by other software keep everything but our two marks: for
// each sample sidecar (the fuzzer's seeds: attribute and element forms,
// self-closing elements with attributes, marks inside comments, CDATA and
// nested structures, other namespaces' Rating, CRLF, a byte-order mark), a
// rating save and a label save leave a document that an XML reader sees as
// the original apart from xmp:Rating and xmp:Label, and exiftool reads the
// new values.
#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/xmp/xmp.h"
#include "testsupport/temp_folder.h"

namespace brivanto::xmp {
namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

constexpr char kSep = '\x1f';
const std::string kXMP = std::string("http://ns.adobe.com/xap/1.0/") + kSep;
const std::string kDescription =
    std::string("http://www.w3.org/1999/02/22-rdf-syntax-ns#") + kSep + "Description";

bool isMark(const std::string& name) {
  return name == kXMP + "Rating" || name == kXMP + "Label";
}

// What an XML reader sees, one event a line, names with their namespace
// URI; white-space-only text is left out (it carries nothing in RDF), and so
// are xmp:Rating and xmp:Label where they stand as properties: attributes
// of a Description, or its child elements with all they hold.
class Infoset {
 public:
  static std::vector<std::string> of(const std::string& text, std::string& error) {
    Infoset s;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> p(
        XML_ParserCreateNS("UTF-8", kSep), &XML_ParserFree);
    XML_SetUserData(p.get(), &s);
    XML_SetElementHandler(p.get(), &Infoset::start, &Infoset::end);
    XML_SetCharacterDataHandler(p.get(), &Infoset::chars);
    XML_SetCommentHandler(p.get(),
                          [](void* d, const XML_Char* c) { self(d).emit(std::string("comment ") + c); });
    // The packet wrapper (xpacket instructions, the toolkit name) is left
    // out: a sidecar that holds nothing but our marks is rewritten whole, in
    // our layout.
    XML_SetProcessingInstructionHandler(p.get(), [](void* d, const XML_Char* t, const XML_Char* v) {
      if (std::string(t) != "xpacket") self(d).emit(std::string("pi ") + t + " " + v);
    });
    XML_SetCdataSectionHandler(
        p.get(), [](void* d) { self(d).emit("cdata"); }, [](void* d) { self(d).emit("/cdata"); });
    if (XML_Parse(p.get(), text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
      error = XML_ErrorString(XML_GetErrorCode(p.get()));
    }
    s.flush();
    return withoutEmptyHolders(std::move(s.events_));
  }

  // A Description that held only marks (and the RDF that held only it) says
  // nothing once they are left out: a save may have added one to a packet
  // that had none.
  static std::vector<std::string> withoutEmptyHolders(std::vector<std::string> events) {
    const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#" + std::string(1, kSep);
    const std::string emptyOpens[] = {"<" + kDescription,
                                      "<" + kDescription + " " + rdf + "about=", "<" + rdf + "RDF"};
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        bool empty =
            std::find(std::begin(emptyOpens), std::end(emptyOpens), events[i]) != std::end(emptyOpens);
        std::string name = events[i].substr(
            1, events[i].find(' ') == std::string::npos ? std::string::npos : events[i].find(' ') - 1);
        if (empty && events[i + 1] == "</" + name) {
          events.erase(events.begin() + static_cast<std::ptrdiff_t>(i),
                       events.begin() + static_cast<std::ptrdiff_t>(i) + 2);
          changed = true;
          break;
        }
      }
    }
    return events;
  }

 private:
  static Infoset& self(void* d) { return *static_cast<Infoset*>(d); }

  void emit(std::string e) {
    flush();
    if (skipping_ == 0) events_.push_back(std::move(e));
  }
  void flush() {
    bool blank =
        std::all_of(text_.begin(), text_.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    if (!blank && skipping_ == 0) events_.push_back("text " + text_);
    text_.clear();
  }
  static void start(void* d, const XML_Char* name, const XML_Char** atts) {
    Infoset& s = self(d);
    bool inDescription = !s.open_.empty() && s.open_.back() == kDescription;
    s.open_.push_back(name);
    if (s.skipping_ > 0 || (inDescription && isMark(name))) {
      s.flush();
      ++s.skipping_;
      return;
    }
    std::vector<std::string> attrs;
    for (int i = 0; atts[i]; i += 2) {
      if (std::string(name) == kDescription && isMark(atts[i])) continue;
      if (std::string(atts[i]) == std::string("adobe:ns:meta/") + kSep + "xmptk") continue;
      attrs.push_back(std::string(atts[i]) + "=" + atts[i + 1]);
    }
    std::sort(attrs.begin(), attrs.end());
    std::string e = std::string("<") + name;
    for (const std::string& a : attrs) e += " " + a;
    s.emit(e);
  }
  static void end(void* d, const XML_Char* name) {
    Infoset& s = self(d);
    s.open_.pop_back();
    if (s.skipping_ > 0) {
      s.flush();
      --s.skipping_;
      return;
    }
    s.emit(std::string("</") + name);
  }
  static void chars(void* d, const XML_Char* t, int n) {
    self(d).text_.append(t, static_cast<std::size_t>(n));
  }

  std::vector<std::string> events_;
  std::vector<std::string> open_;
  std::string text_;
  int skipping_ = 0;
};

std::string shell(const std::string& command) {
  std::unique_ptr<FILE, decltype(&pclose)> p(popen((command + " 2>/dev/null").c_str(), "r"), &pclose);
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p.get())) out.append(buf.data(), n);
  return out;
}

TEST(ForeignSidecarProperty, OnlyTheMarksChange) {
  ASSERT_FALSE(shell("command -v exiftool").empty()) << "exiftool (libimage-exiftool-perl) is needed";
  std::vector<std::filesystem::path> samples;
  for (const auto& e : std::filesystem::directory_iterator(BRIVANTO_XMP_SEEDS)) samples.push_back(e.path());
  std::sort(samples.begin(), samples.end());
  ASSERT_GE(samples.size(), 10u) << BRIVANTO_XMP_SEEDS;

  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.filename().string());
    TempFolder dir;
    std::string original = readFile(sample.string());
    std::string error;
    std::vector<std::string> before = Infoset::of(original, error);
    ASSERT_EQ(error, "") << "the sample itself must be well-formed";
    writeFile(dir.file("IMG.xmp"), original);

    ASSERT_TRUE(SaveImageRating(dir.file("IMG.NEF"), 2));
    ASSERT_TRUE(SaveImageLabel(dir.file("IMG.NEF"), "Green"));
    std::string saved = readFile(dir.file("IMG.xmp"));
    EXPECT_EQ(Infoset::of(saved, error), before) << saved;
    EXPECT_EQ(error, "");
    EXPECT_EQ(*GetImageMetadata(dir.file("IMG.NEF")), (Marks{2, "Green"}));
    EXPECT_EQ(shell("exiftool -s3 -XMP-xmp:Rating -XMP-xmp:Label " + dir.file("IMG.xmp")), "2\nGreen\n")
        << saved;

    // Taking the label off keeps the rest too.
    ASSERT_TRUE(SaveImageLabel(dir.file("IMG.NEF"), ""));
    EXPECT_EQ(Infoset::of(readFile(dir.file("IMG.xmp")), error), before);
    EXPECT_EQ(*GetImageMetadata(dir.file("IMG.NEF")), (Marks{2, ""}));
  }
}

}  // namespace
}  // namespace brivanto::xmp
