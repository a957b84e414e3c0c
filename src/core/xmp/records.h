// The records a sidecar is written from and a packet is read into.
#pragma once

#include <optional>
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

struct DescriptionDecode {
  std::optional<int> Rating;
  std::optional<int> RatingAttr;    // a Rating attribute on the Description element
  std::optional<int> ParsedRating;  // found by the text pattern
  std::string Label;
  std::string ParsedLabel;
  std::string About;

  // The attribute wins, then the parsed value, then the plain field.
  int GetRating() const {
    if (RatingAttr) return *RatingAttr;
    if (ParsedRating) return *ParsedRating;
    if (Rating) return *Rating;
    return 0;
  }
  const std::string& GetLabel() const { return ParsedLabel.empty() ? Label : ParsedLabel; }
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
