// SPDX-License-Identifier: GPL-3.0-or-later
// The records a sidecar is written from and a packet is read into.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivanto::xmp {

inline constexpr std::string_view kMetaNamespace = "adobe:ns:meta/";
inline constexpr std::string_view kRDFNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXMPNamespace = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view kToolkit = "Adobe XMP Core 5.6-c140";

struct DescriptionEncode {
  std::string NS{kXMPNamespace};
  std::string About;
  int Rating = 0;
  std::string Label;  // no element when empty
};

struct RDFEncode {
  std::string NS{kRDFNamespace};
  std::vector<DescriptionEncode> Description;
};

struct XMPMetaEncode {
  std::string XPointer{kToolkit};
  std::string NS{kMetaNamespace};
  RDFEncode RDF;
};

// Rating and label as a packet holds them.
struct Marks {
  int rating = 0;
  std::string label;
  // An xmp:Rating stands in the packet (even one that reads as 0).
  bool ratingFound = false;
  friend bool operator==(const Marks& a, const Marks& b) {
    return a.rating == b.rating && a.label == b.label;
  }
};

// One Description of a packet: decodePacket sets the rating of a Rating
// attribute (any namespace); the reader of a JPEG's packet completes the
// first with what readMarks finds.
struct DescriptionDecode {
  Marks marks;
};

struct RDFDecode {
  std::vector<DescriptionDecode> Description;
};

struct XMPMetaDecode {
  RDFDecode RDF;
};

// One Description without any rating and with an empty label.
inline XMPMetaDecode emptyRecord() {
  XMPMetaDecode m;
  m.RDF.Description.emplace_back();
  return m;
}

}  // namespace brivanto::xmp
