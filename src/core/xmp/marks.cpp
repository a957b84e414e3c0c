// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/xmp/marks.h"

#include "core/xmp/text.h"

namespace brivanto::xmp {
namespace {

enum class Property { Rating, Label };

// Returns the first entry of the first Description whose list is not empty, so an element in a
// later Description beats an attribute in an earlier one.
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
  value = trimXMLSpace(value);
  // Only these exact forms are read; "+1", "01" and "6" all give nullopt.
  if (value == "-1") return -1;
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '5') return value[0] - '0';
  return std::nullopt;
}

Marks readMarks(const PacketScan& scan) {
  Marks m;
  if (const auto* e = firstElement(scan, Property::Rating)) {
    // A value that cannot be read still counts as found, with rating 0.
    m.rating = parseRatingValue(e->text).value_or(0);
    m.ratingFound = true;
  } else if (const auto* a = firstAttr(scan, Property::Rating)) {
    m.rating = parseRatingValue(a->value).value_or(0);
    m.ratingFound = true;
  }
  // A label has no found flag; with no label anywhere it stays empty.
  if (const auto* e = firstElement(scan, Property::Label)) {
    m.label = e->text;
  } else if (const auto* a = firstAttr(scan, Property::Label)) {
    m.label = a->value;
  }
  return m;
}

}  // namespace brivanto::xmp
