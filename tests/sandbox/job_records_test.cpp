// SPDX-License-Identifier: GPL-3.0-or-later
// The records a helper sends back: what is written reads back the same, and
// a record cut short, grown or out of range is refused.
#include "core/thumbs/job_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace brivanto::thumbs {
namespace {

// Every field is set, a capture time included, so a round trip checks each one. Later tests call
// this again to compare, relying on it building identical values every time.
image::PhotoMetadata metadata() {
  image::PhotoMetadata m;
  m.Width = 6000;
  m.Height = 4000;
  m.CameraMake = "Canon";
  m.CameraModel = "EOS R5";
  m.LensModel = "RF24-70mm F2.8 L IS USM";
  m.ISO = 400;
  m.Shutter = 1.0 / 250;
  m.Aperture = 2.8;
  m.FocalLength = 50;
  m.CapturedAt = image::CaptureTime{std::chrono::sys_seconds(std::chrono::seconds(1700000000)),
                                    std::chrono::seconds(3 * 3600), 120};
  m.Orientation = 6;
  return m;
}

// Four channels of 256 bins, each holding 3. The first channel's name, "R", is one byte long,
// which the offset tests depend on.
raw::RawHistogram histogram() {
  raw::RawHistogram h;
  h.white = 16383;
  h.width = 64;
  h.height = 48;
  for (const char* name : {"R", "G1", "G2", "B"}) {
    raw::RawHistogramChannel c;
    c.name = name;
    c.black = 512;
    c.total = 768;
    c.clippedHigh = 3;
    c.clippedLow = 1;
    c.counts.assign(256, 3);
    h.channels.push_back(c);
  }
  return h;
}

// Field-by-field equality over the whole histogram, every bin of every channel included.
bool sameHistogram(const raw::RawHistogram& a, const raw::RawHistogram& b) {
  if (a.white != b.white || a.width != b.width || a.height != b.height || a.channels.size() != b.channels.size())
    return false;
  for (std::size_t i = 0; i < a.channels.size(); ++i) {
    const auto& x = a.channels[i];
    const auto& y = b.channels[i];
    if (x.name != y.name || x.black != y.black || x.total != y.total || x.clippedHigh != y.clippedHigh ||
        x.clippedLow != y.clippedLow || x.counts != y.counts)
      return false;
  }
  return true;
}

TEST(JobRecords, ReadBackWhatWasWritten) {
  // Metadata round-trips both with a capture time and with none.
  auto m = decodeMetadata(encodeMetadata(metadata()));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(*m, metadata());
  image::PhotoMetadata unknownTime = metadata();
  unknownTime.CapturedAt.reset();
  auto u = decodeMetadata(encodeMetadata(unknownTime));
  ASSERT_TRUE(u);
  EXPECT_EQ(*u, unknownTime);
  auto h = decodeHistogram(encodeHistogram(histogram()));
  ASSERT_TRUE(h) << h.error().message();
  EXPECT_TRUE(sameHistogram(*h, histogram()));
}

// Every shorter prefix, and one byte more, is refused.
TEST(JobRecords, RefuseRecordsCutShortOrGrown) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::function<bool(std::span<const std::uint8_t>)> reads;
  };
  // Each reader is wrapped to a bool so the same prefix loop works for all three record kinds.
  const std::vector<Case> cases = {
      {"metadata", encodeMetadata(metadata()), [](auto b) { return decodeMetadata(b).has_value(); }},
      {"histogram", encodeHistogram(histogram()), [](auto b) { return decodeHistogram(b).has_value(); }},
      {"preview range", encodePreviewRange({123, 456, "\xFF\xD8"}),
       [](auto b) { return decodePreviewRange(b).has_value(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every prefix from the empty one up to one byte short must be refused.
    for (std::size_t n = 0; n < c.bytes.size(); ++n)
      EXPECT_FALSE(c.reads(std::span(c.bytes).first(n))) << "prefix of " << n;
    auto grown = c.bytes;
    // One trailing zero must also be refused: a record is read only when its length is exact.
    grown.push_back(0);
    EXPECT_FALSE(c.reads(grown));
  }
}

// A field a helper could set out of range, at its offset in the record.
TEST(JobRecords, RefuseFieldsOutOfRange) {
  // Takes the vector by value, so each call patches its own copy. It writes the value's bytes in
  // host order at `at`.
  const auto patched = [](std::vector<std::uint8_t> bytes, std::size_t at, auto value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  const auto meta = encodeMetadata(metadata());
  const auto hist = encodeHistogram(histogram());
  // Channel count at 12 follows white, width and height. The first name's length is at 16. Bins
  // come at 16 + 4 + 1 + 4 + 24 = 49, where the 1 is the name "R" and the other terms are the
  // fields between the name and its bin count.
  const std::size_t histChannels = 12;
  const std::size_t firstNameLength = 16;
  const std::size_t firstBins = firstNameLength + 4 + 1 + 4 + 3 * 8;
  // In metadata, width is an int32 at 0 and the camera make's length is a uint32 at 8.
  EXPECT_FALSE(decodeMetadata(patched(meta, 0, std::int32_t{-1})));                 // width
  EXPECT_FALSE(decodeMetadata(patched(meta, 8, std::uint32_t{0xFFFFFFF0})));        // make's length
  EXPECT_FALSE(decodeHistogram(patched(hist, 4, std::int32_t{-5})));                 // width
  // Five channels where four follow, a name length of 9 for "R", and 2^30 bins are each refused
  // rather than read past the end.
  EXPECT_FALSE(decodeHistogram(patched(hist, histChannels, std::uint32_t{5})));      // channels
  EXPECT_FALSE(decodeHistogram(patched(hist, firstNameLength, std::uint32_t{9})));   // name's length
  EXPECT_FALSE(decodeHistogram(patched(hist, firstBins, std::uint32_t{1u << 30})));  // bins
  // The offsets above point where they mean to: unchanged values still read.
  EXPECT_TRUE(decodeHistogram(patched(hist, firstBins, std::uint32_t{256})));
  EXPECT_TRUE(decodeHistogram(patched(hist, histChannels, std::uint32_t{4})));
  EXPECT_TRUE(decodeHistogram(patched(hist, firstNameLength, std::uint32_t{1})));
  // 5 is the length of "Canon", so writing it back leaves the record readable.
  EXPECT_TRUE(decodeMetadata(patched(meta, 8, std::uint32_t{5})));

  // Preview range layout: offset as a uint64 at 0, length as a uint64 at 8, and the prefix's
  // length as a uint32 at 16.
  const PreviewRange range{1000, 5000, std::string(3, 'p')};
  EXPECT_EQ(decodePreviewRange(encodePreviewRange(range)), range);
  const auto bytes = encodePreviewRange(range);
  EXPECT_FALSE(decodePreviewRange(patched(bytes, 8, std::uint64_t{0})));                     // empty
  EXPECT_FALSE(decodePreviewRange(patched(bytes, 0, std::uint64_t{1} << 63)));               // offset
  EXPECT_FALSE(decodePreviewRange(patched(bytes, 8, std::numeric_limits<std::uint64_t>::max())));  // end wraps
  // A prefix length of 2 while 3 prefix bytes follow leaves the record the wrong size.
  EXPECT_FALSE(decodePreviewRange(patched(bytes, 16, std::uint32_t{2})));                    // prefix's length
  // encodePreviewRange writes an oversized prefix without complaint. Decoding refuses one byte
  // over kMaxPreviewPrefix and accepts exactly that limit.
  std::vector<std::uint8_t> longPrefix = encodePreviewRange({0, 1, std::string(kMaxPreviewPrefix + 1, 'p')});
  EXPECT_FALSE(decodePreviewRange(longPrefix));
  EXPECT_TRUE(decodePreviewRange(encodePreviewRange({0, 1, std::string(kMaxPreviewPrefix, 'p')})));
}

}  // namespace
}  // namespace brivanto::thumbs
