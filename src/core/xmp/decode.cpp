// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/xmp/decode.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>

#include "core/xmp/text.h"
#include "support/ascii.h"
#include "support/quote.h"

namespace brivanto::xmp {
namespace {

// Separates namespace URI, local name and prefix in the names expat hands
// over; it cannot occur in XML names or in attribute values.
constexpr char kSep = '\x1f';

// Name parts as expat's triplet mode reports them; with an empty prefix, written() gives the bare
// local name, otherwise e.g. "xmp:Rating".
struct QName {
  std::string_view ns, local, prefix;
  std::string written() const {
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
  }
};

// With no separator the whole string is a local name in no namespace; with one, namespace and
// local name; with two, the prefix as well. The views point into raw and live only as long as it
// does.
QName splitName(const char* raw) {
  std::string_view s = raw;
  std::size_t a = s.find(kSep);
  if (a == std::string_view::npos) return {{}, s, {}};
  std::size_t b = s.find(kSep, a + 1);
  if (b == std::string_view::npos) return {s.substr(0, a), s.substr(a + 1), {}};
  return {s.substr(0, a), s.substr(a + 1, b - a - 1), s.substr(b + 1)};
}

// A decimal integer with surrounding white space; an empty value is 0.
Result<int> parseInteger(std::string_view value) {
  if (value.empty()) return 0;
  // Only a truly empty value is 0; a value of spaces alone trims to empty and fails below as not
  // an integer.
  std::string_view t = trimXMLSpace(value);
  std::string_view digits = t;
  // from_chars does not accept a leading '+', so it is dropped here; a leading '-' stays for
  // from_chars to read.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  long long v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Once the '+' is dropped, "+-3" would parse as -3; this check rejects it.
  bool signOk = !(t.size() > 1 && t[0] == '+' && t[1] == '-');
  // Fails when nothing is left, when characters trail the number ("3x" stops at 'x'), or when
  // there are no digits at all; an out-of-range number goes on to the next check.
  if (digits.empty() || !signOk || (ec == std::errc() && ptr != digits.data() + digits.size()) ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return fail(fmt::format("Rating attribute {}: not an integer", quote(t)));
  }
  // Numbers beyond long long make from_chars report result_out_of_range; those that fit in long
  // long but not in int, e.g. 3000000000, fail the bounds test.
  if (ec == std::errc::result_out_of_range || v < INT_MIN || v > INT_MAX) {
    return fail(fmt::format("Rating attribute {}: out of range", quote(t)));
  }
  return static_cast<int>(v);
}

// Only the chain Root, RDF, Description, then Rating or Label gets its own kind; every other
// element is Other.
enum class Kind { Root, RDF, Description, RatingElement, LabelElement, Other };

// An entry of the element stack; the site holds start-tag offsets until the element ends.
struct Open {
  Kind kind;
  ElementSite site;
  // Only an RDF element in the RDF namespace becomes scan_.rdf.
  bool rdfNamespace = false;
};

// Feeds the text to expat, whose callbacks build scan_ while stack_ follows open elements and
// bindings_ follows namespace scopes. A run ends at the root's end tag or at the first error;
// stop() and the stopped() guard keep later callbacks from changing the result.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  Result<PacketScan> run() {
    // The parser is freed on every return from run(), so p_ is valid only while run() lasts.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS("UTF-8", kSep), &XML_ParserFree);
    if (!parser) return fail("xml: out of memory");
    p_ = parser.get();
    // Triplet mode appends the prefix, so names arrive as namespace, local name and prefix joined
    // by kSep.
    XML_SetReturnNSTriplet(p_, 1);
    XML_SetUserData(p_, this);
    XML_SetXmlDeclHandler(p_, &Scanner::onXmlDecl);
    XML_SetElementHandler(p_, &Scanner::onStart, &Scanner::onEnd);
    XML_SetCharacterDataHandler(p_, &Scanner::onText);
    XML_SetCommentHandler(p_, &Scanner::onComment);
    XML_SetProcessingInstructionHandler(p_, &Scanner::onPI);
    XML_SetNamespaceDeclHandler(p_, &Scanner::onNsStart, &Scanner::onNsEnd);
    XML_SetStartDoctypeDeclHandler(p_, &Scanner::onDoctype);
    XML_SetEntityDeclHandler(p_, &Scanner::onEntityDecl);

    std::string_view rest = text_;
    // XML_Parse takes an int length, so the text goes in pieces of at most 1 GiB and only the last
    // is marked final; 3 GiB takes three calls.
    constexpr std::size_t kChunk = 1u << 30;
    XML_Status status = XML_STATUS_OK;
    do {
      std::string_view chunk = rest.substr(0, std::min(rest.size(), kChunk));
      rest.remove_prefix(chunk.size());
      status = XML_Parse(p_, chunk.data(), static_cast<int>(chunk.size()), rest.empty());
    } while (status == XML_STATUS_OK && !rest.empty());

    // XML_StopParser makes XML_Parse return an error status, so a callback's own stop is
    // recognized through error_ and rootDone_ before the status is read.
    if (error_) return fail(*error_);
    if (rootDone_) return std::move(scan_);
    if (status != XML_STATUS_OK) {
      return fail(fmt::format("XML syntax error on line {}: {}", XML_GetCurrentLineNumber(p_),
                              XML_ErrorString(XML_GetErrorCode(p_))));
    }
    return fail("XML syntax error: unexpected end of document");
  }

 private:
  static Scanner& self(void* data) { return *static_cast<Scanner*>(data); }
  bool stopped() const { return error_.has_value() || rootDone_; }

  // Only the first error is kept; a callback that runs after the stop does not replace it.
  void stop(Error e) {
    if (!error_) error_ = std::move(e);
    XML_StopParser(p_, XML_FALSE);
  }

  // Offsets of the event being reported, counted over the whole text.
  std::size_t index() const { return static_cast<std::size_t>(XML_GetCurrentByteIndex(p_)); }
  // This is 0 at the end of an empty-element tag, which end() uses to detect self-closing
  // elements.
  std::size_t count() const { return static_cast<std::size_t>(XML_GetCurrentByteCount(p_)); }

  // A declaration without an encoding passes, and the encoding is compared without regard to ASCII
  // case, so "UTF-8" and "utf-8" are both accepted.
  static void onXmlDecl(void* data, const XML_Char* version, const XML_Char* encoding, int) {
    Scanner& s = self(data);
    if (s.stopped()) return;
    if (version && std::string_view(version) != "1.0") {
      s.stop(
          Error(fmt::format("xml: unsupported version {}; only version 1.0 is supported", quote(version))));
    } else if (encoding && !ascii::equalFold(encoding, "utf-8")) {
      s.stop(Error(fmt::format("xml: unsupported encoding {}", quote(encoding))));
    }
  }

  // Searches from the newest binding, so an inner declaration shadows an outer one of the same
  // prefix; "" stands for the default namespace.
  std::optional<std::string_view> resolve(std::string_view prefix) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->first == prefix) return it->second;
    }
    return std::nullopt;
  }

  // Bindings are tracked even after a stop so that they stay matched with the nesting; any
  // namespace besides the three known ones makes the packet foreign.
  static void onNsStart(void* data, const XML_Char* prefix, const XML_Char* uri) {
    Scanner& s = self(data);
    std::string_view u = uri ? uri : "";
    s.bindings_.emplace_back(prefix ? prefix : "", u);
    if (u != kMetaNamespace && u != kRDFNamespace && u != kXMPNamespace) s.scan_.foreign = true;
  }

  static void onNsEnd(void* data, const XML_Char* prefix) {
    Scanner& s = self(data);
    std::string_view p = prefix ? prefix : "";
    for (auto it = s.bindings_.rbegin(); it != s.bindings_.rend(); ++it) {
      if (it->first == p) {
        // std::next(it).base() turns the reverse iterator into the forward iterator of the same
        // element, so the newest binding of the prefix is the one removed.
        s.bindings_.erase(std::next(it).base());
        break;
      }
    }
  }

  static void onStart(void* data, const XML_Char* name, const XML_Char** atts) {
    Scanner& s = self(data);
    if (s.stopped()) return;
    s.start(splitName(name), atts);
  }

  // The element is classified by its parent's kind. The first element must be meta:xmpmeta or
  // parsing stops, and anything off the expected path is Other and makes the packet foreign.
  void start(const QName& q, const XML_Char** atts) {
    Open open;
    open.site.begin = index();
    open.site.startTagEnd = open.site.begin + count();
    open.site.qname = q.written();
    Kind parent = stack_.empty() ? Kind::Other : stack_.back().kind;

    if (stack_.empty()) {
      if (q.ns != kMetaNamespace || q.local != "xmpmeta") {
        stop(Error(fmt::format("expected element type <xmpmeta> but have <{}>", q.local)));
        return;
      }
      open.kind = Kind::Root;
      // Expat lists attributes as name and value pairs ending in null; only meta:xmptk may stand
      // on the root.
      for (int i = 0; atts[i]; i += 2) {
        QName a = splitName(atts[i]);
        if (a.ns != kMetaNamespace || a.local != "xmptk") scan_.foreign = true;
      }
    } else if (parent == Kind::Root && q.local == "RDF") {
      open.kind = Kind::RDF;
      open.rdfNamespace = q.ns == kRDFNamespace;
      if (!open.rdfNamespace || atts[0]) scan_.foreign = true;
    } else if (parent == Kind::RDF && q.local == "Description") {
      open.kind = Kind::Description;
      // When a Rating value is bad, parsing has already stopped; the element is not pushed, and
      // stopped() keeps its end handler from popping.
      if (!startDescription(q, atts, open.site)) return;
    } else if (parent == Kind::Description && q.ns == kXMPNamespace &&
               (q.local == "Rating" || q.local == "Label")) {
      open.kind = q.local == "Rating" ? Kind::RatingElement : Kind::LabelElement;
      if (atts[0]) scan_.foreign = true;
    } else {
      open.kind = Kind::Other;
      scan_.foreign = true;
    }
    stack_.push_back(std::move(open));
  }

  // Appends one decode record and one site together, so the record list and scan_.descriptions
  // keep matching indexes.
  bool startDescription(const QName& q, const XML_Char** atts, const ElementSite& site) {
    DescriptionDecode record;
    DescriptionSite d;
    d.site = site;
    if (q.ns != kRDFNamespace) scan_.foreign = true;
    for (int i = 0; atts[i]; i += 2) {
      QName a = splitName(atts[i]);
      std::string_view value = atts[i + 1];
      // A Rating attribute in any namespace feeds the decode record and must be an integer, or the
      // whole scan fails; a later one overwrites an earlier value. Only the XMP one also becomes a
      // site to rewrite.
      if (a.local == "Rating") {
        auto v = parseInteger(value);
        if (!v) {
          stop(v.error());
          return false;
        }
        record.marks.rating = *v;
        record.marks.ratingFound = true;
      }
      if (a.ns == kXMPNamespace && a.local == "Rating") {
        d.ratingAttrs.push_back({a.written(), std::string(value)});
      } else if (a.ns == kXMPNamespace && a.local == "Label") {
        d.labelAttrs.push_back({a.written(), std::string(value)});
      } else if (!(a.ns == kRDFNamespace && a.local == "about" && value.empty())) {
        scan_.foreign = true;
      }
    }
    // "xmp" is preferred when it is bound to XMP here; otherwise the newest non-default prefix
    // whose XMP binding is not shadowed by an inner declaration is taken.
    if (resolve("xmp") == kXMPNamespace) {
      d.xmpPrefix = "xmp";
    } else {
      for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        if (!it->first.empty() && it->second == kXMPNamespace && resolve(it->first) == kXMPNamespace) {
          d.xmpPrefix = it->first;
          break;
        }
      }
    }
    // All prefixes in scope are listed, shadowed ones included, so a new prefix avoids every one
    // of them.
    for (const auto& [prefix, uri] : bindings_) d.boundPrefixes.push_back(prefix);
    scan_.record.RDF.Description.push_back(std::move(record));
    scan_.descriptions.push_back(std::move(d));
    if (scan_.descriptions.size() > 1) scan_.foreign = true;
    return true;
  }

  static void onEnd(void* data, const XML_Char*) {
    Scanner& s = self(data);
    if (s.stopped()) return;
    s.end();
  }

  // For a self-closing element both end offsets collapse to startTagEnd.
  void end() {
    Open open = std::move(stack_.back());
    stack_.pop_back();
    ElementSite& site = open.site;
    if (count() == 0) {
      site.selfClosing = true;
      site.endTagBegin = site.end = site.startTagEnd;
    } else {
      site.endTagBegin = index();
      site.end = site.endTagBegin + count();
    }
    switch (open.kind) {
      case Kind::Root:
        scan_.root = site;
        scan_.rootEnd = site.end;
        rootDone_ = true;
        // What follows the first element is not examined.
        XML_StopParser(p_, XML_FALSE);
        break;
      case Kind::RDF:
        // An RDF element of another namespace is read but never written into.
        if (!scan_.rdf && open.rdfNamespace) scan_.rdf = site;
        break;
      case Kind::Description:
        // The site copied at the start held only the start-tag offsets; the completed site
        // replaces it.
        scan_.descriptions.back().site = site;
        break;
      case Kind::RatingElement:
      case Kind::LabelElement: {
        auto& list = open.kind == Kind::RatingElement ? scan_.descriptions.back().ratingElements
                                                      : scan_.descriptions.back().labelElements;
        // The text gathered since the element opened moves into the list; clear() leaves the
        // moved-from buffer empty for the next element.
        list.push_back({site, std::move(text_buffer_)});
        if (list.size() > 1) scan_.foreign = true;
        text_buffer_.clear();
        break;
      }
      case Kind::Other:
        break;
    }
  }

  // Expat may split one run of text over several calls, so property text is appended until the
  // element ends; text that is not white space anywhere else is foreign.
  static void onText(void* data, const XML_Char* s, int len) {
    Scanner& sc = self(data);
    if (sc.stopped() || sc.stack_.empty()) return;
    std::string_view t(s, static_cast<std::size_t>(len));
    Kind k = sc.stack_.back().kind;
    if (k == Kind::RatingElement || k == Kind::LabelElement) {
      sc.text_buffer_.append(t);
    } else if (!trimXMLSpace(t).empty()) {
      sc.scan_.foreign = true;
    }
  }

  static void onComment(void* data, const XML_Char*) { self(data).scan_.foreign = true; }

  static void onPI(void* data, const XML_Char* target, const XML_Char*) {
    // Only xpacket processing instructions are allowed; any other target makes the packet foreign.
    if (std::string_view(target) != "xpacket") self(data).scan_.foreign = true;
  }

  static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    self(data).scan_.foreign = true;
  }

  static void onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                           const XML_Char*, const XML_Char*, const XML_Char*) {
    // Entities defined by the document itself are refused: nothing we read
    // needs them, and expanding them is how small files become huge.
    self(data).stop(Error("xml: entity declarations are not supported"));
  }

  // The text is only viewed, so it must stay alive while run() goes on.
  std::string_view text_;
  XML_Parser p_ = nullptr;
  PacketScan scan_;
  std::optional<Error> error_;
  bool rootDone_ = false;
  std::vector<Open> stack_;
  // Prefix and URI pairs in the order they were declared, the innermost last.
  std::vector<std::pair<std::string, std::string>> bindings_;
  std::string text_buffer_;
};

}  // namespace

Result<PacketScan> scanPacket(std::string_view text) {
  return Scanner(text).run();
}

Result<XMPMetaDecode> decodePacket(std::string_view text) {
  auto scan = scanPacket(text);
  if (!scan) return fail(scan.error());
  return std::move(scan->record);
}

}  // namespace brivanto::xmp
