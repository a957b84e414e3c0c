// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/job_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace brivanto::thumbs {
namespace {

// Camera texts are short; anything longer is not a camera's.
constexpr std::uint32_t kMaxTextBytes = 4096;
// Caps the channel count a histogram record may claim, so a decode never builds more channel
// entries than this.
constexpr std::uint32_t kMaxChannels = 4;
constexpr std::uint32_t kMaxBins = 65536;

// Fields in the machine's own order: both ends are the same build.
class Writer {
 public:
  // Appends the raw bytes of `v` in host byte order; the Reader reads them back with memcpy in the
  // same order.
  template <typename T>
  void put(T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out_.insert(out_.end(), p, p + sizeof v);
  }
  void text(const std::string& s) {
    // A string longer than kMaxTextBytes is cut to its first 4096 bytes, so every written text
    // passes the Reader's length check.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), kMaxTextBytes));
    put(n);
    out_.insert(out_.end(), s.begin(), s.begin() + n);
  }
  // Moves the buffer out; the Writer is left without its bytes, so call this once, after the last
  // put.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads forward from `at_`, which never passes the span's end. A get or text call that lacks the
// bytes returns false and leaves `at_` unmoved.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  template <typename T>
  bool get(T& v) {
    // Written as remaining bytes rather than `at_ + sizeof v`; since at_ <= size, the subtraction
    // cannot wrap.
    if (in_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, in_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool text(std::string& s) {
    std::uint32_t n = 0;
    if (!get(n) || n > kMaxTextBytes || in_.size() - at_ < n) return false;
    s.assign(reinterpret_cast<const char*>(in_.data() + at_), n);
    at_ += n;
    return true;
  }
  bool left(std::size_t n) const { return in_.size() - at_ >= n; }
  // Decoders require this at the end, so trailing bytes make the whole record fail.
  bool done() const { return at_ == in_.size(); }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

bool finite(double v) {
  return std::isfinite(v);
}

}  // namespace

std::vector<std::uint8_t> encodeMetadata(const image::PhotoMetadata& m) {
  Writer w;
  w.put<std::int32_t>(m.Width);
  w.put<std::int32_t>(m.Height);
  w.text(m.CameraMake);
  w.text(m.CameraModel);
  w.text(m.LensMake);
  w.text(m.LensModel);
  // Field order here must match the pointer list in decodeMetadata exactly; swapping one side
  // silently swaps the values.
  for (double v : {m.ISO, m.Shutter, m.Aperture, m.FocalLength, m.ExposureBias}) w.put(v);
  w.put<std::uint8_t>(m.CapturedAt ? 1 : 0);
  if (m.CapturedAt) {
    // Decoding rebuilds this count as whole seconds, so the instant's clock is assumed to tick in
    // seconds.
    w.put<std::int64_t>(m.CapturedAt->instant.time_since_epoch().count());
    w.put<std::int64_t>(m.CapturedAt->utcOffset.count());
    w.put<std::int32_t>(m.CapturedAt->subSecondMs);
  }
  w.put<std::int32_t>(m.Orientation);
  return w.take();
}

Result<image::PhotoMetadata> decodeMetadata(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  image::PhotoMetadata m;
  std::int32_t width = 0, height = 0, orientation = 0;
  std::uint8_t hasTime = 0;
  bool ok = r.get(width) && r.get(height) && width >= 0 && height >= 0 && r.text(m.CameraMake) &&
            r.text(m.CameraModel) && r.text(m.LensMake) && r.text(m.LensModel);
  // Each double must also be finite; one NaN or infinity refuses the whole record.
  for (double* v : {&m.ISO, &m.Shutter, &m.Aperture, &m.FocalLength, &m.ExposureBias})
    ok = ok && r.get(*v) && finite(*v);
  // Only 0 or 1 is accepted for the presence byte.
  ok = ok && r.get(hasTime) && hasTime <= 1;
  if (ok && hasTime == 1) {
    std::int64_t instant = 0, offset = 0;
    std::int32_t subSecond = 0;
    // A zone is at most a day from UTC; a sub-second part under a second.
    ok = r.get(instant) && r.get(offset) && r.get(subSecond) && offset > -86400 && offset < 86400 &&
         subSecond >= 0 && subSecond < 1000;
    if (ok)
      m.CapturedAt = image::CaptureTime{std::chrono::sys_seconds(std::chrono::seconds(instant)),
                                        std::chrono::seconds(offset), subSecond};
  }
  // The orientation must be the last field: any byte after it fails done().
  ok = ok && r.get(orientation) && r.done();
  if (!ok) return fail("decoder helper sent a malformed answer: bad metadata record");
  // Fields are stored on `m` only after every check has passed.
  m.Width = width;
  m.Height = height;
  m.Orientation = orientation;
  return m;
}

std::vector<std::uint8_t> encodeHistogram(const raw::RawHistogram& h) {
  Writer w;
  w.put(h.white);
  w.put<std::int32_t>(h.width);
  w.put<std::int32_t>(h.height);
  w.put(static_cast<std::uint32_t>(h.channels.size()));
  for (const auto& c : h.channels) {
    w.text(c.name);
    w.put(c.black);
    w.put(c.total);
    w.put(c.clippedHigh);
    w.put(c.clippedLow);
    w.put(static_cast<std::uint32_t>(c.counts.size()));
    for (std::uint64_t n : c.counts) w.put(n);
  }
  return w.take();
}

Result<raw::RawHistogram> decodeHistogram(std::span<const std::uint8_t> bytes) {
  const auto malformed = [] { return fail("decoder helper sent a malformed answer: bad histogram record"); };
  Reader r(bytes);
  raw::RawHistogram h;
  std::int32_t width = 0, height = 0;
  std::uint32_t channels = 0;
  if (!r.get(h.white) || !r.get(width) || !r.get(height) || !r.get(channels) || width < 0 || height < 0 ||
      channels > kMaxChannels)
    return malformed();
  h.width = width;
  h.height = height;
  for (std::uint32_t i = 0; i < channels; ++i) {
    raw::RawHistogramChannel c;
    std::uint32_t bins = 0;
    // A channel name longer than 3 bytes is refused. left() checks that all bins' 8-byte counts
    // are present before resize allocates, so at most 65536 × 8 = 524288 bytes are reserved, and
    // only when sent.
    if (!r.text(c.name) || c.name.size() > 3 || !r.get(c.black) || !r.get(c.total) || !r.get(c.clippedHigh) ||
        !r.get(c.clippedLow) || !r.get(bins) || bins > kMaxBins || !r.left(std::size_t{bins} * 8))
      return malformed();
    c.counts.resize(bins);
    // The left() check above guarantees room for every count, so each get here succeeds.
    for (auto& n : c.counts) r.get(n);
    h.channels.push_back(std::move(c));
  }
  if (!r.done()) return malformed();
  return h;
}

std::vector<std::uint8_t> encodePreviewRange(const PreviewRange& r) {
  Writer w;
  w.put(r.offset);
  w.put(r.length);
  // The prefix's bytes follow this length with no further framing, ending the record.
  w.put(static_cast<std::uint32_t>(r.prefix.size()));
  auto out = w.take();
  out.insert(out.end(), r.prefix.begin(), r.prefix.end());
  return out;
}

Result<PreviewRange> decodePreviewRange(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  PreviewRange range;
  std::uint32_t prefix = 0;
  // Offset must stay below 2^63 and offset + length at most 2^63; the test `length > kLimit -
  // offset` avoids overflow. Example: offset 2^63 − 10 with length 11 is refused, with length 10
  // accepted.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (!r.get(range.offset) || !r.get(range.length) || !r.get(prefix) || range.length == 0 ||
      range.offset >= kLimit || range.length > kLimit - range.offset || prefix > kMaxPreviewPrefix ||
      bytes.size() - (sizeof range.offset + sizeof range.length + sizeof prefix) != prefix)
    return fail("malformed preview range record");
  // After the 20-byte header the record holds exactly `prefix` bytes, so its last `prefix` bytes
  // are the prefix.
  range.prefix.assign(reinterpret_cast<const char*>(bytes.data()) + (bytes.size() - prefix), prefix);
  return range;
}

}  // namespace brivanto::thumbs
