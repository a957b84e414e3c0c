#include "core/xmp/marks.h"

#include <re2/re2.h>

#include "core/xmp/text.h"

namespace brivanto::xmp {
namespace {

RE2::Options latin1() {
  // Byte-wise matching: the captured label is taken verbatim whatever it holds.
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

const RE2& ratingPattern() {
  static const RE2 re(R"(<xmp:Rating>\s*(-1|[0-5])\s*</xmp:Rating>)", latin1());
  return re;
}

const RE2& labelPattern() {
  static const RE2 re(R"(<xmp:Label>([^<]*)</xmp:Label>)", latin1());
  return re;
}

enum class Property { Rating, Label };

const PropertyElement* firstElement(const PacketScan& scan, Property p) {
  for (const DescriptionSite& d : scan.descriptions) {
    const auto& list = p == Property::Rating ? d.ratingElements : d.labelElements;
    if (!list.empty()) return &list.front();
  }
  return nullptr;
}

const AttrSite* firstAttr(const PacketScan& scan, Property p) {
  for (const DescriptionSite& d : scan.descriptions) {
    const auto& list = p == Property::Rating ? d.ratingAttrs : d.labelAttrs;
    if (!list.empty()) return &list.front();
  }
  return nullptr;
}

}  // namespace

std::optional<int> parseRatingValue(std::string_view value) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!value.empty() && space(value.front())) value.remove_prefix(1);
  while (!value.empty() && space(value.back())) value.remove_suffix(1);
  if (value == "-1") return -1;
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '5') return value[0] - '0';
  return std::nullopt;
}

Marks readMarks(std::string_view text, const PacketScan& scan) {
  Marks m;
  re2::StringPiece group;
  re2::StringPiece input(text.data(), text.size());
  if (RE2::PartialMatch(input, ratingPattern(), &group)) {
    m.rating = group == "-1" ? -1 : group[0] - '0';
  } else if (const auto* e = firstElement(scan, Property::Rating)) {
    m.rating = parseRatingValue(e->text).value_or(0);
  } else if (const auto* a = firstAttr(scan, Property::Rating)) {
    m.rating = parseRatingValue(a->value).value_or(0);
  }

  if (RE2::PartialMatch(input, labelPattern(), &group)) {
    m.label = decodeReferences(std::string_view(group.data(), group.size()));
  } else if (const auto* e = firstElement(scan, Property::Label)) {
    m.label = e->text;
  } else if (const auto* a = firstAttr(scan, Property::Label)) {
    m.label = a->value;
  }
  return m;
}

}  // namespace brivanto::xmp
