// SPDX-License-Identifier: GPL-3.0-or-later
#include <stdlib.h>

#include <memory>
#include <optional>

#include "core/fileutil/image.h"
#include "core/xmp/logger.h"
#include "core/xmp/rewrite.h"
#include "core/xmp/sidecar_read.h"
#include "core/xmp/text.h"
#include "core/xmp/xmp.h"
#include "support/fs.h"
#include "support/keyed_mutex.h"

namespace brivanto::xmp {
namespace {

// Read-modify-write of one sidecar at a time: a rating and a label saved at
// once (a RAW+JPEG pair shares a sidecar) must both survive.
KeyedMutex& sidecarLocks() {
  static KeyedMutex locks;
  return locks;
}

std::string resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : std::string();
}

// The same file under any name: links followed, the folder made absolute
// even when the sidecar does not exist yet.
std::string lockKey(const std::string& sidecar) {
  if (std::string real = resolved(sidecar); !real.empty()) return real;
  fs::PathParts parts = fs::splitPath(sidecar);
  std::string folder = resolved(parts.folder.empty() ? "." : std::string(parts.folder));
  if (folder.empty()) return sidecar;
  return fs::joinPath(folder, parts.name);
}

// Only a JPEG (or a file of a kind we do not list) can carry a packet for a
// first save to start from; RAW files and the other image kinds start empty.
bool mayCarryPacket(const std::string& photoPath) {
  if (fileutil::IsRAW(photoPath)) return false;
  return fileutil::isJPEGFile(photoPath) || !fileutil::isCompressedImage(photoPath);
}

XMPMetaEncode encodeRecord(const Marks& marks, const std::string& about) {
  XMPMetaEncode record;
  DescriptionEncode d;
  d.About = about;
  d.Rating = marks.rating;
  d.Label = marks.label;
  record.RDF.Description.push_back(std::move(d));
  return record;
}

// Changes a sidecar of other software in place, and refuses to write a
// result that would not read back as intended.
Result<std::string> rewriteForeign(const SidecarContent& c, std::optional<int> rating,
                                   const std::optional<std::string>& label) {
  std::string out = rewriteMarks(c.text, c.scan, rating, label);
  Marks expected = c.marks;
  if (rating) expected.rating = parseRatingValue(std::to_string(*rating)).value_or(0);
  if (label) expected.label = sanitizeXML(*label);
  auto again = scanPacket(out);
  if (!again || readMarks(*again) != expected) {
    return fail("the changed XMP file would not read back; left as it was");
  }
  return out;
}

Result<void> saveMarks(const std::string& photoPath, std::optional<int> rating,
                       const std::optional<std::string>& label) {
  std::string sidecar = sidecarPath(photoPath);
  auto guard = sidecarLocks().lock(lockKey(sidecar));
  auto existing = readSidecar(sidecar);
  std::string content;
  if (existing) {
    if (existing->scan.foreign) {
      auto out = rewriteForeign(*existing, rating, label);
      if (!out) {
        logger().error("error saving XMP file", {{"path", sidecar}, {"err", out.error().message()}});
        return fail(out.error());
      }
      content = std::move(*out);
    } else {
      Marks next{rating.value_or(existing->marks.rating), label.value_or(existing->marks.label)};
      content = encodeSidecar(encodeRecord(next, ""));
    }
  } else if (existing.error().is(ErrXMPFileNotFound)) {
    XMPMetaDecode start = emptyRecord();
    if (mayCarryPacket(photoPath)) {
      auto embedded = parseJpegFile(photoPath);
      if (embedded) {
        // A packet without a Description starts like no packet at all.
        if (!embedded->RDF.Description.empty()) start = std::move(*embedded);
      } else if (!embedded.error().is(ErrXMPSegmentNotFound)) {
        logger().error("error parsing JPEG file", {{"path", photoPath}, {"err", embedded.error().message()}});
        return fail(embedded.error());
      }
    }
    const Marks& first = start.RDF.Description.front().marks;
    Marks next{rating.value_or(first.rating), label.value_or(first.label)};
    content = encodeSidecar(encodeRecord(next, ""));
  } else {
    logger().error("error parsing XMP file", {{"path", sidecar}, {"err", existing.error().message()}});
    return fail(existing.error());
  }

  if (auto w = writeSidecar(sidecar, content); !w) {
    logger().error("error saving XMP file", {{"path", sidecar}, {"err", w.error().message()}});
    return w;
  }
  return {};
}

}  // namespace

Result<void> SaveImageRating(const std::string& photoPath, int rating) {
  return saveMarks(photoPath, rating, std::nullopt);
}

Result<void> SaveImageLabel(const std::string& photoPath, const std::string& label) {
  return saveMarks(photoPath, std::nullopt, label);
}

}  // namespace brivanto::xmp
