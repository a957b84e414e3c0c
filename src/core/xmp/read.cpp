// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include "core/jpeg/segments.h"
#include "core/xmp/jpeg.h"
#include "core/xmp/logger.h"
#include "core/xmp/sidecar_read.h"
#include "core/xmp/xmp.h"
#include "support/fs.h"

namespace brivanto::xmp {

// Sentinels compared with is(): a sidecar that does not exist is reported as ErrXMPFileNotFound,
// and callers then fall back to the photo.
const Error ErrXMPFileNotFound("XMP file not found");
const Error ErrXMPSegmentNotFound("XMP segment not found");

Result<SidecarContent> readSidecar(const std::string& sidecar) {
  auto data = fs::readFile(sidecar);
  if (!data) {
    // A sidecar that does not exist is not logged as an error.
    if (data.error().isNotExist()) return fail(ErrXMPFileNotFound);
    logger().error("error reading XMP file", {{"path", sidecar}, {"err", data.error().message()}});
    return fail(data.error());
  }
  auto scan = scanPacket(*data);
  if (!scan) {
    logger().error("error unmarshalling XMP file", {{"path", sidecar}, {"err", scan.error().message()}});
    return fail(scan.error());
  }
  // The scan holds offsets into the text, so the two are kept together.
  SidecarContent c{std::move(*data), std::move(*scan), {}};
  c.marks = readMarks(c.scan);
  return c;
}

Result<XMPMetaDecode> parseJpegFile(const std::string& photoPath) {
  auto source = jpeg::FileSource::open(photoPath);
  if (!source) return fail(Error::wrap("error parsing JPEG file", source.error()));
  auto segment = jpeg::findXMPSegment(**source);
  if (!segment) return fail(Error::wrap("error parsing JPEG file", segment.error()));
  // The search succeeded but the photo has no XMP segment.
  if (!*segment) return fail(ErrXMPSegmentNotFound);
  auto text = packetText(**segment);
  if (!text) return fail("Error: valid XML not found in XMP segment");
  auto scan = scanPacket(*text);
  if (!scan) return fail(fmt::format("Error decoding XMP segment: {}", scan.error().message()));
  XMPMetaDecode record = std::move(scan->record);
  // Most software writes the rating and label as elements: read them as a
  // sidecar's are. A Rating attribute of the first Description still wins.
  if (!record.RDF.Description.empty()) {
    Marks marks = readMarks(*scan);
    Marks& first = record.RDF.Description.front().marks;
    // All marks are replaced only when there is no Rating attribute, but the label always comes
    // from readMarks: an attribute rating of 3 with a label element "Red" gives 3 and "Red".
    if (!first.ratingFound) first = marks;
    first.label = std::move(marks.label);
  }
  return record;
}

// On the photo fallback, a failed read or a packet without a Description gives empty Marks rather
// than an error.
Result<Marks> GetImageMetadata(const std::string& photoPath) {
  std::string sidecar = sidecarPath(photoPath);
  auto c = readSidecar(sidecar);
  if (c) return std::move(c->marks);
  if (c.error().is(ErrXMPFileNotFound)) {
    auto embedded = parseJpegFile(photoPath);
    if (!embedded || embedded->RDF.Description.empty()) return Marks{};
    return embedded->RDF.Description.front().marks;
  }
  logger().error("error parsing XMP file", {{"path", sidecar}, {"err", c.error().message()}});
  return fail(c.error());
}

Result<std::string> GetImageLabel(const std::string& photoPath) {
  std::string sidecar = sidecarPath(photoPath);
  auto c = readSidecar(sidecar);
  if (c) return std::move(c->marks.label);
  if (c.error().is(ErrXMPFileNotFound)) {
    auto embedded = parseJpegFile(photoPath);
    // Unlike GetImageMetadata, a failure to read the photo is returned as an error here.
    if (!embedded) return fail(embedded.error());
    // A packet without a Description holds no label.
    if (embedded->RDF.Description.empty()) return std::string();
    return embedded->RDF.Description.front().marks.label;
  }
  logger().error("error parsing XMP file", {{"path", sidecar}, {"err", c.error().message()}});
  return fail(c.error());
}

// Reads only the photo, never the sidecar.
Result<int> ParseImageRating(const std::string& photoPath) {
  auto embedded = parseJpegFile(photoPath);
  if (!embedded) return fail(embedded.error());
  if (embedded->RDF.Description.empty()) return 0;
  return embedded->RDF.Description.front().marks.rating;
}

}  // namespace brivanto::xmp
