// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/xmp/rewrite.h"

#include <algorithm>
#include <vector>

#include "core/xmp/text.h"

namespace brivanto::xmp {
namespace {

// Replaces text[begin, end) with text; when begin equals end it inserts.
struct Edit {
  std::size_t begin, end;
  std::string text;
};

// One attribute of a start tag, by offsets into the whole text.
struct RawAttr {
  // Removing [wsBegin, valueEnd] drops the attribute together with the white space before it.
  std::size_t wsBegin, nameBegin, nameEnd, valueBegin, valueEnd;  // valueEnd: the closing quote
};

// The attributes of a start tag that the parser has already accepted, so the
// tag is known to be well-formed.
std::vector<RawAttr> tokenizeStartTag(std::string_view text, const ElementSite& site, std::size_t& nameEnd) {
  // Skips the element name, then reads name, '=', and a quoted value, one attribute after another;
  // nameEnd receives the end of the element name.
  std::vector<RawAttr> attrs;
  std::size_t i = site.begin + 1;
  std::size_t end = site.startTagEnd;
  while (i < end && !isXMLSpace(text[i]) && text[i] != '/' && text[i] != '>') ++i;
  nameEnd = i;
  for (;;) {
    std::size_t ws = i;
    while (i < end && isXMLSpace(text[i])) ++i;
    if (i >= end || text[i] == '/' || text[i] == '>') break;
    RawAttr a;
    a.wsBegin = ws;
    a.nameBegin = i;
    while (i < end && text[i] != '=' && !isXMLSpace(text[i])) ++i;
    a.nameEnd = i;
    while (i < end && text[i] != '=') ++i;
    ++i;
    while (i < end && isXMLSpace(text[i])) ++i;
    char quote = text[i];
    a.valueBegin = i + 1;
    // The value ends at the next matching quote, since a quote of that kind cannot stand unescaped
    // inside it.
    a.valueEnd = text.find(quote, a.valueBegin);
    i = a.valueEnd + 1;
    attrs.push_back(a);
  }
  return attrs;
}

std::string_view nameOf(std::string_view text, const RawAttr& a) {
  return text.substr(a.nameBegin, a.nameEnd - a.nameBegin);
}

// Compares names as written, prefix included, with the sites the scan found.
bool listed(const std::vector<AttrSite>& sites, std::string_view qname) {
  return std::any_of(sites.begin(), sites.end(), [&](const AttrSite& s) { return s.qname == qname; });
}

Edit replaceContent(const ElementSite& e, const std::string& value) {
  // "<a x="1"/>" becomes "<a x="1">value</a>": its attributes stay.
  if (e.selfClosing) return {e.startTagEnd - 2, e.startTagEnd, ">" + value + "</" + e.qname + ">"};
  // Everything between the tags is replaced, child elements included.
  return {e.startTagEnd, e.endTagBegin, value};
}

// Removes the element and, when it stands alone on its line, the line.
Edit removeElement(std::string_view text, const ElementSite& e) {
  std::size_t b = e.begin;
  while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  std::size_t after = e.end;
  while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
  bool lineAfter = after == text.size() || text[after] == '\n' || text[after] == '\r';
  if (b > 0 && text[b - 1] == '\n' && lineAfter) {
    --b;
    // A CRLF line ending is removed as a whole.
    if (b > 0 && text[b - 1] == '\r') --b;
    return {b, after, ""};
  }
  return {e.begin, e.end, ""};
}

// Adds `child` as the last child of `e`.
Edit insertChild(const ElementSite& e, const std::string& child) {
  if (e.selfClosing) {
    // "<a .../>" becomes "<a ...>child</a>".
    return {e.startTagEnd - 2, e.startTagEnd, ">" + child + "</" + e.qname + ">"};
  }
  // Inserting at the end tag puts the child after all existing content.
  return {e.endTagBegin, e.endTagBegin, child};
}

std::string freshPrefix(const std::vector<std::string>& bound) {
  auto taken = [&](const std::string& p) { return std::find(bound.begin(), bound.end(), p) != bound.end(); };
  std::string p = "xmp";
  // Tries xmp, xmp1, xmp2 and so on until a prefix is not bound in scope.
  for (int n = 1; taken(p); ++n) p = "xmp" + std::to_string(n);
  return p;
}

// The value must already be escaped; it is wrapped in double quotes.
std::string attr(std::string_view name, std::string_view escapedValue) {
  std::string out;
  out.reserve(name.size() + escapedValue.size() + 3);
  out.append(name).append("=\"").append(escapedValue).append("\"");
  return out;
}

std::string qualified(std::string_view prefix, std::string_view local) {
  std::string out;
  out.reserve(prefix.size() + local.size() + 1);
  out.append(prefix).append(":").append(local);
  return out;
}

}  // namespace

// Builds edits against the original text, then applies them. A nullopt rating or label leaves that
// mark alone, and an empty label removes every label element and attribute. Every existing
// occurrence in every Description is overwritten. A missing mark is added to the first Description
// that holds any mark, else to the first Description, else to a new Description.
std::string rewriteMarks(std::string_view text, const PacketScan& scan, std::optional<int> rating,
                         const std::optional<std::string>& label) {
  std::optional<std::string> ratingText;
  std::optional<std::string> labelText;
  // The rating is written as a plain decimal, e.g. "5" or "-1"; no range is checked here.
  if (rating) ratingText = std::to_string(*rating);
  // The escaped label serves both as element content and as an attribute value.
  if (label) labelText = escapeXML(*label);
  bool removeLabel = label && label->empty();

  std::vector<Edit> edits;
  bool ratingFound = false, labelFound = false;
  const DescriptionSite* holder = nullptr;
  for (const DescriptionSite& d : scan.descriptions) {
    bool holds = !d.ratingElements.empty() || !d.labelElements.empty() || !d.ratingAttrs.empty() ||
                 !d.labelAttrs.empty();
    // The first Description that holds any mark receives the missing ones.
    if (holds && !holder) holder = &d;
    ratingFound = ratingFound || !d.ratingElements.empty() || !d.ratingAttrs.empty();
    labelFound = labelFound || !d.labelElements.empty() || !d.labelAttrs.empty();
    if (ratingText) {
      for (const PropertyElement& e : d.ratingElements) edits.push_back(replaceContent(e.site, *ratingText));
    }
    if (labelText) {
      for (const PropertyElement& e : d.labelElements) {
        edits.push_back(removeLabel ? removeElement(text, e.site) : replaceContent(e.site, *labelText));
      }
    }
    if ((ratingText && !d.ratingAttrs.empty()) || (labelText && !d.labelAttrs.empty())) {
      std::size_t nameEnd;
      for (const RawAttr& a : tokenizeStartTag(text, d.site, nameEnd)) {
        std::string_view name = nameOf(text, a);
        if (ratingText && listed(d.ratingAttrs, name)) {
          edits.push_back({a.valueBegin, a.valueEnd, *ratingText});
        } else if (labelText && listed(d.labelAttrs, name)) {
          // A removal runs from the white space before the name through the closing quote.
          edits.push_back(removeLabel ? Edit{a.wsBegin, a.valueEnd + 1, ""}
                                      : Edit{a.valueBegin, a.valueEnd, *labelText});
        }
      }
    }
  }

  // Marks that are not there yet.
  std::vector<std::pair<std::string_view, std::string>> missing;
  if (ratingText && !ratingFound) missing.emplace_back("Rating", *ratingText);
  // An empty label that is absent is not added.
  if (labelText && !removeLabel && !labelFound) missing.emplace_back("Label", *labelText);
  if (!missing.empty()) {
    if (!holder && !scan.descriptions.empty()) holder = &scan.descriptions.front();
    if (holder) {
      std::size_t nameEnd;
      std::vector<RawAttr> attrs = tokenizeStartTag(text, holder->site, nameEnd);
      // Follow the tag's own layout (one attribute a line, or all on one).
      std::string sep =
          attrs.empty()
              ? " "
              : std::string(text.substr(attrs.back().wsBegin, attrs.back().nameBegin - attrs.back().wsBegin));
      // New attributes go just after the last one's closing quote, or after the element name.
      std::size_t at = attrs.empty() ? nameEnd : attrs.back().valueEnd + 1;
      std::string prefix = holder->xmpPrefix;
      std::string added;
      if (prefix.empty()) {
        // When no prefix is bound to XMP at that tag, a new prefix is declared along with the
        // marks.
        prefix = freshPrefix(holder->boundPrefixes);
        added += sep + attr("xmlns:" + prefix, kXMPNamespace);
      }
      for (const auto& [local, value] : missing)
        added.append(sep).append(attr(qualified(prefix, local), value));
      edits.push_back({at, at, added});
    } else {
      // No Description at all: a new one that declares what it uses.
      std::string desc = "<rdf:Description " + attr("xmlns:rdf", kRDFNamespace) + " " +
                         attr("rdf:about", "") + " " + attr("xmlns:xmp", kXMPNamespace);
      for (const auto& [local, value] : missing)
        desc.append(" ").append(attr(qualified("xmp", local), value));
      desc += "/>";
      // The new Description goes into the RDF element in the RDF namespace when there is one, else
      // into a new rdf:RDF added as the root's last child.
      if (scan.rdf) {
        edits.push_back(insertChild(*scan.rdf, desc));
      } else {
        edits.push_back(insertChild(
            scan.root, "<rdf:RDF " + attr("xmlns:rdf", kRDFNamespace) + ">" + desc + "</rdf:RDF>"));
      }
    }
  }

  // Edits are applied from the highest offset down, so the offsets of those still waiting point at
  // unchanged text.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  std::string out(text);
  for (const Edit& e : edits) out.replace(e.begin, e.end - e.begin, e.text);
  return out;
}

}  // namespace brivanto::xmp
