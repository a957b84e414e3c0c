// SPDX-License-Identifier: GPL-3.0-or-later
// Structured decoding of an XMP packet with a strict, namespace-aware XML
// parser. Besides the decoding record it notes where our two properties
// stand, so that a sidecar written by other software can be changed in place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/xmp/records.h"
#include "support/error.h"

namespace brivanto::xmp {

// An element, by byte offsets into the packet text.
struct ElementSite {
  std::size_t begin = 0;        // '<' of the start tag
  std::size_t startTagEnd = 0;  // just after the start tag
  std::size_t endTagBegin = 0;  // '<' of the end tag (== startTagEnd when self-closing)
  std::size_t end = 0;          // just after the element
  bool selfClosing = false;
  std::string qname;  // as written
};

// xmp:Rating or xmp:Label as an attribute of a Description.
struct AttrSite {
  std::string qname;
  std::string value;  // with references decoded
};

// xmp:Rating or xmp:Label as a direct child element of a Description.
struct PropertyElement {
  ElementSite site;
  std::string text;  // character content, references decoded
};

struct DescriptionSite {
  ElementSite site;
  std::vector<PropertyElement> ratingElements, labelElements;
  std::vector<AttrSite> ratingAttrs, labelAttrs;
  // A prefix bound to the XMP namespace where the start tag stands, or "".
  std::string xmpPrefix;
  // Prefixes bound anywhere in scope there, so a new one can avoid them.
  std::vector<std::string> boundPrefixes;
};

struct PacketScan {
  XMPMetaDecode record;  // one Description record per Description element
  std::vector<DescriptionSite> descriptions;
  ElementSite root;
  std::optional<ElementSite> rdf;  // the first rdf:RDF child of the root
  std::size_t rootEnd = 0;         // just after the root element
  // Anything besides what this program writes: other properties, attributes,
  // namespaces, elements, comments, text, more than one Description.
  bool foreign = false;
};

// Decodes `text` (UTF-8): the first element must be xmpmeta in the
// "adobe:ns:meta/" namespace; each Description under its RDF children adds a
// record whose marks hold the rating of a Rating attribute (any namespace, an
// integer). Fails on anything that is not well-formed up to the end of the
// first element, with the parser's message.
Result<PacketScan> scanPacket(std::string_view text);

// The decoding record alone.
Result<XMPMetaDecode> decodePacket(std::string_view text);

}  // namespace brivanto::xmp
