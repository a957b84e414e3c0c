// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/xmp/logger.h"
#include "core/xmp/sidecar.h"
#include "core/xmp/text.h"
#include "support/fs.h"

namespace brivanto::xmp {
namespace {

// The leading space lets calls be concatenated directly; escaping keeps a quote in the value from
// ending the attribute.
std::string attr(std::string_view name, std::string_view value) {
  std::string out(" ");
  out += name;
  out += "=\"";
  out += escapeXML(value);
  out += '"';
  return out;
}

}  // namespace

std::string encodeSidecar(const XMPMetaEncode& record) {
  std::string out;
  out.reserve(512);
  out += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  out += "<x:xmpmeta" + attr("xmlns", kMetaNamespace) + attr("x:xmptk", record.XPointer) +
         attr("xmlns:x", record.NS) + ">\n";
  out += "  <rdf:RDF" + attr("xmlns:rdf", record.RDF.NS) + ">\n";
  for (const DescriptionEncode& d : record.RDF.Description) {
    out += "    <rdf:Description" + attr("xmlns:xmp", d.NS) + attr("rdf:about", d.About) + ">\n";
    // The rating is written even when 0; digits need no escaping.
    out += "      <xmp:Rating>" + std::to_string(d.Rating) + "</xmp:Rating>\n";
    // An empty label is left out, so it reads back as none; a written label reads back as
    // sanitizeXML of it, which rewriteForeign also expects.
    if (!d.Label.empty()) out += "      <xmp:Label>" + escapeXML(d.Label) + "</xmp:Label>\n";
    out += "    </rdf:Description>\n";
  }
  out += "  </rdf:RDF>\n";
  out += "</x:xmpmeta>\n";
  out += "<?xpacket end=\"w\"?>";
  return out;
}

Result<void> writeSidecar(const std::string& sidecar, std::string_view content) {
  logger().debug("saving XMP file", {{"path", sidecar}});
  // Any failure of the atomic write is reported as the same message.
  if (!fs::writeFileAtomic(sidecar, content, 0644)) return fail("Error writing file");
  return {};
}

}  // namespace brivanto::xmp
