// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport/dng_writer.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace brivanto::testsupport::dng {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- little-endian TIFF building ----

enum Type : std::uint16_t {
  // TIFF field type codes, written as they are into each entry's type field.
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kUndefined = 7,
  kSRational = 10,
};

// An entry before layout. count is in units of its type, while data holds the encoded bytes, and
// data.size() decides whether the value fits inline in four bytes.
struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::vector<std::uint8_t> data;  // already little-endian
};

// Low byte first, matching the "II" byte-order mark written in make().
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes already in the buffer, so pos + 3 must be in range. It fills the offset
// fields that writeIFD left as zero.
void patch32(std::vector<std::uint8_t>& b, std::size_t pos, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

Entry ascii(std::uint16_t tag, const std::string& s) {
  // An ASCII count includes the terminating NUL, so "Canon" has count 6 and needs an out-of-line
  // value.
  Entry e{tag, kAscii, static_cast<std::uint32_t>(s.size() + 1), {}};
  e.data.assign(s.begin(), s.end());
  e.data.push_back(0);
  return e;
}
Entry shorts(std::uint16_t tag, std::initializer_list<std::uint16_t> vs) {
  Entry e{tag, kShort, static_cast<std::uint32_t>(vs.size()), {}};
  for (auto v : vs) put16(e.data, v);
  return e;
}
Entry longs(std::uint16_t tag, std::initializer_list<std::uint32_t> vs) {
  Entry e{tag, kLong, static_cast<std::uint32_t>(vs.size()), {}};
  for (auto v : vs) put32(e.data, v);
  return e;
}
Entry bytes(std::uint16_t tag, std::initializer_list<std::uint8_t> vs, std::uint16_t type = kByte) {
  Entry e{tag, type, static_cast<std::uint32_t>(vs.size()), {}};
  e.data.assign(vs.begin(), vs.end());
  return e;
}
// Rationals from doubles with a fixed denominator, enough for fixture values.
Entry rationals(std::uint16_t tag, std::initializer_list<double> vs, std::uint32_t den = 10000) {
  Entry e{tag, kRational, static_cast<std::uint32_t>(vs.size()), {}};
  for (double v : vs) {
    // Rounds against the fixed denominator: 2.4 with den 10000 becomes 24000/10000. The unsigned
    // cast suits only non-negative inputs; srationals takes signed ones.
    put32(e.data, static_cast<std::uint32_t>(std::lround(v * den)));
    put32(e.data, den);
  }
  return e;
}
Entry exposureRational(std::uint16_t tag, double seconds) {
  // 1/250 stays 1/250, as cameras write it.
  Entry e{tag, kRational, 1, {}};
  // Times under a second become 1/N with N rounded from 1/seconds, so 0.004 gives 1/250. Longer
  // times are kept in tenths, so 2.5 gives 25/10.
  if (seconds < 1) {
    put32(e.data, 1);
    put32(e.data, static_cast<std::uint32_t>(std::lround(1 / seconds)));
  } else {
    put32(e.data, static_cast<std::uint32_t>(std::lround(seconds * 10)));
    put32(e.data, 10);
  }
  return e;
}
Entry srationals(std::uint16_t tag, const std::vector<double>& vs, std::int32_t den = 10000) {
  Entry e{tag, kSRational, static_cast<std::uint32_t>(vs.size()), {}};
  for (double v : vs) {
    // Casting to int32 first and then to uint32 makes put32 write the two's-complement bytes: -0.5
    // with den 10000 gives -5000.
    put32(e.data, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * den))));
    put32(e.data, static_cast<std::uint32_t>(den));
  }
  return e;
}

// Appends one IFD (entries sorted by tag, values that do not fit in four
// bytes right after it) and returns where each entry's value field sits, so
// offsets can be patched in once they are known.
std::map<std::uint16_t, std::size_t> writeIFD(std::vector<std::uint8_t>& out, std::vector<Entry> entries) {
  // TIFF requires ascending tag order. Sorting acts on the by-value copy, which also stays alive
  // for the deferred pointers below.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  std::map<std::uint16_t, std::size_t> valuePos;
  put16(out, static_cast<std::uint16_t>(entries.size()));
  std::vector<std::pair<std::size_t, const Entry*>> deferred;
  for (const Entry& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, e.count);
    // Records where the four-byte value or offset field starts, so make() can later patch the
    // strip offset, the SubIFD pointer or the Exif pointer held there.
    valuePos[e.tag] = out.size();
    // Values of up to four bytes are stored inline, left-justified and zero-padded. Larger ones
    // get a zero placeholder that is patched once their data is appended.
    if (e.data.size() <= 4) {
      std::array<std::uint8_t, 4> v{};
      std::copy(e.data.begin(), e.data.end(), v.begin());
      out.insert(out.end(), v.begin(), v.end());
    } else {
      deferred.emplace_back(out.size(), &e);
      put32(out, 0);
    }
  }
  // The next-IFD link is always zero, so each IFD is reached only through pointers such as the
  // header, the SubIFD entry or the Exif entry.
  put32(out, 0);  // no next IFD
  for (auto& [pos, e] : deferred) {
    // Each out-of-line value starts on a word boundary, since TIFF offsets must be even.
    if (out.size() % 2 != 0) out.push_back(0);
    patch32(out, pos, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), e->data.begin(), e->data.end());
  }
  return valuePos;
}

// ---- pixels ----

struct TjHandle {
  // The handle may be null if initialisation failed, and the destructor then skips tjDestroy.
  // Copying is deleted so that a handle is destroyed only once.
  void* h;
  explicit TjHandle(void* handle) : h(handle) {}
  ~TjHandle() {
    if (h != nullptr) tjDestroy(h);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
};

double srgbToLinear(double v) {
  // sRGB decoding from encoded 0..1 values to linear light: 0.5 gives about 0.214.
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The black level of the site at (x, y): one value, or the 2 x 2 tile's.
std::uint16_t blackAt(const Options& o, int x, int y) {
  if (o.blackLevels.size() < 4) return o.blackLevels.empty() ? 0 : o.blackLevels[0];
  // With four or more levels, (y % 2) * 2 + x % 2 picks from the 2 × 2 tile in row order: (x = 1,
  // y = 0) gives index 1 and (0, 1) gives index 2.
  return o.blackLevels[static_cast<std::size_t>((y % 2) * 2 + x % 2)];
}

std::vector<std::uint8_t> rawStrip(const Picture& pic, const Options& o) {
  // The image is one uncompressed 16-bit little-endian strip, rows top to bottom: one sample per
  // site for CFA data and three per pixel for linear raw.
  const std::size_t perSite = o.linear ? 3 : 1;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(o.width) * static_cast<std::size_t>(o.height) * 2 *
                                perSite);
  std::size_t i = 0;
  auto put = [&](std::uint16_t v) {
    out[i++] = static_cast<std::uint8_t>(v);
    out[i++] = static_cast<std::uint8_t>(v >> 8);
  };
  // Explicit samples replace the rendered picture: they are written in order and stop at the
  // buffer's end. If there are too few, the rest of the buffer stays zero.
  if (!o.samples.empty()) {
    for (std::size_t k = 0; k < o.samples.size() && i < out.size(); ++k) put(o.samples[k]);
    return out;
  }
  std::array<double, 256> linear{};
  // The table converts each of the 256 sRGB values to linear once instead of once per pixel.
  for (int k = 0; k < 256; ++k) linear[static_cast<std::size_t>(k)] = srgbToLinear(k / 255.0);
  for (int y = 0; y < o.height; ++y) {
    for (int x = 0; x < o.width; ++x) {
      const std::uint16_t black = blackAt(o, x, y);
      // Keep a little headroom under the white level so highlights are not clipped.
      const double range = (o.whiteLevel - black) * 0.9;
      auto sample = [&](int c) {
        return static_cast<std::uint16_t>(
            black + std::lround(linear[pic.at(x, y, c)] * o.neutral[c] * range));
      };
      if (o.linear) {
        for (int c = 0; c < 3; ++c) put(sample(c));
      } else {
        // The pattern is indexed row by row by the site's position in the repeating cfaRows ×
        // cfaCols tile. The value found there picks which picture channel the site records.
        put(sample(o.cfaPattern[static_cast<std::size_t>((y % o.cfaRows) * o.cfaCols + x % o.cfaCols)]));
      }
    }
  }
  return out;
}

}  // namespace

std::pair<int, int> patchCentre(int width, int height, int index) {
  // The three patches sit at 5/16, 7/16 and 9/16 of the width and 13/16 of the height. Division is
  // integral, so width 640 with index 1 gives x = 280.
  return {width * (5 + 2 * index) / 16, height * 13 / 16};
}

Picture proceduralPicture(int width, int height) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  // The sun is centred 72% across and 25% down, with a radius of 9% of the shorter side; the halo
  // reaches 1.6 times that radius.
  const double sunX = width * 0.72, sunY = height * 0.25, sunR = std::min(width, height) * 0.09;
  const double haloR = sunR * 1.6;
  // The half-size is at least 2, so every patch spans at least 5 × 5 pixels, even in tiny images.
  const int patchHalf = std::max(2, std::min(width, height) / 20);
  const std::array<std::array<std::uint8_t, 3>, 3> patchColours{
      {{210, 30, 30}, {30, 180, 40}, {30, 50, 210}}};
  std::array<std::pair<int, int>, 3> patches{};
  for (int k = 0; k < 3; ++k) patches[static_cast<std::size_t>(k)] = patchCentre(width, height, k);
  // The horizon depends on the column only.
  std::vector<double> hill(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double fx = static_cast<double>(x) / width;
    // Two sine waves keep the horizon between 0.43 and 0.67 of the height. It never reaches 0.75,
    // so a band of hills always lies above the field.
    hill[static_cast<std::size_t>(x)] =
        0.55 + 0.08 * std::sin(fx * 2 * kPi * 1.5) + 0.04 * std::sin(fx * 2 * kPi * 5.3);
  }
  // The checkerboard cell is a fortieth of the width, but never under 4 pixels.
  const int cell = std::max(4, width / 40);
  std::uint8_t* out = p.rgb.data();
  for (int y = 0; y < height; ++y) {
    const double fy = static_cast<double>(y) / height;
    const double dy = y - sunY;
    for (int x = 0; x < width; ++x) {
      double r, g, b;
      if (fy < hill[static_cast<std::size_t>(x)]) {
        // sky: deep blue at the top to pale near the horizon, and a sun with a halo
        r = 70 + 130 * fy;
        g = 120 + 110 * fy;
        b = 200 + 40 * fy;
        const double dx = x - sunX, d2 = dx * dx + dy * dy;
        if (d2 < sunR * sunR) {
          r = 255;
          g = 240;
          b = 190;
        } else if (d2 < haloR * haloR) {
          // t runs from 0 at the sun's edge to 1 at the halo's edge, blending from the warm halo
          // colour into the sky colour.
          const double t = (std::sqrt(d2) - sunR) / (haloR - sunR);
          r = r * t + 255 * (1 - t);
          g = g * t + 220 * (1 - t);
          b = b * t + 170 * (1 - t);
        }
      } else if (fy < 0.75) {
        // hills: green with fine stripes (texture for the demosaic)
        const double stripe = ((x / 3 + y / 7) % 2 == 0) ? 1.0 : 0.8;
        r = 60 * stripe;
        g = (110 + 180 * (fy - hill[static_cast<std::size_t>(x)])) * stripe;
        b = 40 * stripe;
      } else {
        // field: a checkerboard in warm greys
        const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
        r = dark ? 90 : 180;
        g = dark ? 80 : 170;
        b = dark ? 70 : 150;
      }
      // Clamping before the narrowing cast keeps each channel within 0..255.
      out[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      out[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      out[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
      out += 3;
    }
  }
  // Solid patches on top.
  for (int k = 0; k < 3; ++k) {
    const auto [px, py] = patches[static_cast<std::size_t>(k)];
    const auto& colour = patchColours[static_cast<std::size_t>(k)];
    // The loops are clipped to the image bounds, so a patch near an edge is cut off rather than
    // written outside the buffer.
    for (int y = std::max(0, py - patchHalf); y <= std::min(height - 1, py + patchHalf); ++y) {
      for (int x = std::max(0, px - patchHalf); x <= std::min(width - 1, px + patchHalf); ++x) {
        std::uint8_t* q = p.rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        q[0] = colour[0];
        q[1] = colour[1];
        q[2] = colour[2];
      }
    }
  }
  return p;
}

Result<Picture> pictureFromJPEG(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return fail(Error::pathError("open", path, errno));
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> chunk{};
  std::size_t n = 0;
  // The whole file is read into memory in 64 KiB chunks before decoding starts.
  while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0)
    data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  std::fclose(f);
  TjHandle tj(tjInitDecompress());
  int w = 0, h = 0, sub = 0, cs = 0;
  // The header gives the width and height used to size the RGB buffer before the full decode.
  if (tjDecompressHeader3(tj.h, data.data(), data.size(), &w, &h, &sub, &cs) != 0) {
    return fail(Error(std::string("decode ") + path + ": " + tjGetErrorStr2(tj.h)));
  }
  Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  // Only TJERR_FATAL counts as failure, so a JPEG that decodes with warnings still yields its
  // picture.
  if (tjDecompress2(tj.h, data.data(), data.size(), p.rgb.data(), w, w * 3, h, TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(tj.h) == TJERR_FATAL) {
    return fail(Error(std::string("decode ") + path + ": " + tjGetErrorStr2(tj.h)));
  }
  return p;
}

Picture fitPicture(const Picture& src, int width, int height) {
  // Same size returns a copy of the source unchanged.
  if (src.width == width && src.height == height) return src;
  Picture out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  // The larger ratio makes the picture cover the target, and the overflow is cropped equally on
  // both sides. Example: a 400 × 300 source fitted to 200 × 200 gives scale ≈ 0.667, a 266.7-wide
  // image and offX ≈ 33.3.
  const double scale =
      std::max(static_cast<double>(width) / src.width, static_cast<double>(height) / src.height);
  const double offX = (src.width * scale - width) / 2, offY = (src.height * scale - height) / 2;
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    // Adding and subtracting 0.5 lines up pixel centres. Clamping keeps sample coordinates inside
    // the source, and min() keeps the neighbours y1 and x1 inside it too.
    const double sy = std::clamp((y + 0.5 + offY) / scale - 0.5, 0.0, src.height - 1.0);
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, src.height - 1);
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = std::clamp((x + 0.5 + offX) / scale - 0.5, 0.0, src.width - 1.0);
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, src.width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        const double top = src.at(x0, y0, c) * (1 - fx) + src.at(x1, y0, c) * fx;
        const double bottom = src.at(x0, y1, c) * (1 - fx) + src.at(x1, y1, c) * fx;
        out.rgb[i++] = static_cast<std::uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return out;
}

Result<std::vector<std::uint8_t>> encodePictureJPEG(const Picture& pic, int quality) {
  TjHandle tj(tjInitCompress());
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(tj.h, pic.rgb.data(), pic.width, pic.width * 3, pic.height, TJPF_RGB, &buf, &size,
                       TJSAMP_420, quality, 0);
  // tjFree releases the buffer tjCompress2 allocated, on both the error and the success path; the
  // vector copy is made before that happens.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(buf, tjFree);
  if (rc != 0) return fail(Error(std::string("encode JPEG: ") + tjGetErrorStr2(tj.h)));
  return std::vector<std::uint8_t>(buf, buf + size);
}

Result<std::vector<std::uint8_t>> make(const Options& o) {
  // The size check runs before any pixels are built and rejects odd sizes and anything smaller
  // than 2 × 2.
  if (o.width < 2 || o.height < 2 || o.width % 2 != 0 || o.height % 2 != 0) {
    return fail(Error("dng: sensor size must be even and at least 2x2"));
  }
  // rawStrip indexes the pattern by tile position, so it must hold exactly cfaRows × cfaCols
  // entries.
  if (o.cfaRows < 1 || o.cfaCols < 1 || o.cfaPattern.size() != static_cast<std::size_t>(o.cfaRows * o.cfaCols))
    return fail(Error("dng: the CFA pattern must have cfaRows x cfaCols cells"));
  // A supplied picture is fitted to the sensor size; otherwise the procedural scene is drawn at
  // that size.
  const Picture full =
      o.picture ? fitPicture(*o.picture, o.width, o.height) : proceduralPicture(o.width, o.height);
  std::vector<std::uint8_t> raw = rawStrip(full, o);

  std::vector<std::uint8_t> previewData;
  if (o.preview != Preview::None) {
    Picture small = fitPicture(full, o.previewWidth, o.previewHeight);
    if (o.preview == Preview::JPEG) {
      auto jpeg = encodePictureJPEG(small, o.previewQuality);
      if (!jpeg) return fail(jpeg.error());
      previewData = std::move(*jpeg);
      if (o.previewExif) {
        // After the start-of-image marker: APP1 "Exif", a little-endian TIFF
        // header and an empty directory.
        static constexpr std::uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x16, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I',
                                                0x2A, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // Offset 2 is just past the two-byte start-of-image marker.
        previewData.insert(previewData.begin() + 2, std::begin(app1), std::end(app1));
      }
    } else {
      // An uncompressed preview uses the downscaled RGB bytes as they are.
      previewData = std::move(small.rgb);
    }
  }

  // XYZ (D65) to linear sRGB, with the camera's channel gains folded in: the
  // "camera" sees linear sRGB scaled by the as-shot neutral.
  const double m[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                          {-0.9692660, 1.8760108, 0.0415560},
                          {0.0556434, -0.2040259, 1.0572252}};
  std::vector<double> colorMatrix;
  // Each row r is scaled by neutral[r], applying the same per-channel gains that rawStrip used.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) colorMatrix.push_back(m[r][c] * o.neutral[r]);

  // Entries shared by both layouts, always placed in IFD0. The Exif pointer is always among them,
  // which is why ifd0.at(34665) below finds it.
  std::vector<Entry> dngTags = {
      ascii(271, o.make),
      ascii(272, o.model),
      shorts(274, {static_cast<std::uint16_t>(o.orientation)}),
      ascii(305, "Brivanto test fixture"),
      bytes(50706, {1, 4, 0, 0}),
      bytes(50707, {1, 1, 0, 0}),
      ascii(50708, o.make + " " + o.model),
      srationals(50721, colorMatrix),
      rationals(50728, {o.neutral[0], o.neutral[1], o.neutral[2]}),
      shorts(50778, {21}),  // D65
      longs(34665, {0}),    // Exif IFD, patched below
  };
  // The capture date is written only when given, here and in the Exif IFD.
  if (!o.dateTimeOriginal.empty()) dngTags.push_back(ascii(306, o.dateTimeOriginal));

  const auto w = static_cast<std::uint32_t>(o.width), h = static_cast<std::uint32_t>(o.height);
  const std::uint16_t spp = o.linear ? 3 : 1;
  // Rows per strip equal the height, so the raw image is a single strip of raw.size() bytes. Its
  // offset is patched once the data is placed.
  std::vector<Entry> rawTags = {
      longs(254, {0}),
      longs(256, {w}),
      longs(257, {h}),
      o.linear ? shorts(258, {16, 16, 16}) : shorts(258, {16}),
      shorts(259, {1}),
      shorts(262, {static_cast<std::uint16_t>(o.linear ? 34892 : 32803)}),  // LinearRaw or CFA
      longs(273, {0}),                                                      // patched
      shorts(277, {spp}),
      longs(278, {h}),
      longs(279, {static_cast<std::uint32_t>(raw.size())}),
      shorts(284, {1}),
      longs(50717, {o.whiteLevel}),
  };
  // The CFA entries are added only for mosaic data; linear raw has three samples per pixel and
  // gets none of them.
  if (!o.linear) {
    rawTags.push_back(shorts(33421, {static_cast<std::uint16_t>(o.cfaRows), static_cast<std::uint16_t>(o.cfaCols)}));
    Entry pattern{33422, kByte, static_cast<std::uint32_t>(o.cfaPattern.size()), o.cfaPattern};
    rawTags.push_back(pattern);
    rawTags.push_back(bytes(50710, {0, 1, 2}));
    rawTags.push_back(shorts(50711, {1}));
  }
  // Four or more black levels become a 2 × 2 repeat of the first four; otherwise one level is
  // written, 0 when none was given.
  if (o.blackLevels.size() >= 4) {
    rawTags.push_back(shorts(50713, {2, 2}));  // BlackLevelRepeatDim
    rawTags.push_back(longs(50714, {o.blackLevels[0], o.blackLevels[1], o.blackLevels[2], o.blackLevels[3]}));
  } else {
    rawTags.push_back(longs(50714, {o.blackLevels.empty() ? 0u : o.blackLevels[0]}));
  }

  // The Exif IFD always has its version entry. Each optional entry is added only when its option
  // is positive or non-empty, so zero or empty means absent.
  std::vector<Entry> exifTags = {bytes(36864, {'0', '2', '3', '0'}, kUndefined)};
  if (o.exposureTime > 0) exifTags.push_back(exposureRational(33434, o.exposureTime));
  // A denominator of 10 keeps one decimal: f/2.8 is written as 28/10.
  if (o.fNumber > 0) exifTags.push_back(rationals(33437, {o.fNumber}, 10));
  if (o.iso > 0) exifTags.push_back(shorts(34855, {static_cast<std::uint16_t>(o.iso)}));
  if (!o.dateTimeOriginal.empty()) exifTags.push_back(ascii(36867, o.dateTimeOriginal));
  if (o.focalLength > 0) exifTags.push_back(rationals(37386, {o.focalLength}, 10));
  if (!o.lensMake.empty()) exifTags.push_back(ascii(42035, o.lensMake));
  if (!o.lensModel.empty()) exifTags.push_back(ascii(42036, o.lensModel));

  // Little-endian TIFF header: "II", the value 42, then offset 8 to the first IFD, which starts
  // right after the header.
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
  put32(out, 8);

  std::map<std::uint16_t, std::size_t> ifd0;
  std::map<std::uint16_t, std::size_t> rawIfd;
  // Without a preview the raw image is IFD0, and rawIfd shares its value positions.
  if (o.preview == Preview::None) {
    // The RAW image is the main image.
    std::vector<Entry> tags = rawTags;
    tags.insert(tags.end(), dngTags.begin(), dngTags.end());
    ifd0 = writeIFD(out, tags);
    rawIfd = ifd0;
  } else {
    const bool jpeg = o.preview == Preview::JPEG;
    const auto pw = static_cast<std::uint32_t>(o.previewWidth),
               ph = static_cast<std::uint32_t>(o.previewHeight);
    // With a preview, IFD0 describes the reduced-resolution preview. Its SubIFD entry is patched
    // to the raw IFD written right after it.
    std::vector<Entry> tags = {
        longs(254, {1}),  // reduced-resolution preview
        longs(256, {pw}),
        longs(257, {ph}),
        shorts(258, {8, 8, 8}),
        shorts(259, {static_cast<std::uint16_t>(jpeg ? 7 : 1)}),
        shorts(262, {static_cast<std::uint16_t>(jpeg ? 6 : 2)}),  // YCbCr JPEG or RGB
        longs(273, {0}),                                          // patched
        shorts(277, {3}),
        longs(278, {ph}),
        longs(279, {static_cast<std::uint32_t>(previewData.size())}),
        shorts(284, {1}),
        longs(330, {0}),  // SubIFDs, patched
    };
    tags.insert(tags.end(), dngTags.begin(), dngTags.end());
    ifd0 = writeIFD(out, tags);
    // Every structure after IFD0 starts on an even offset.
    if (out.size() % 2 != 0) out.push_back(0);
    patch32(out, ifd0.at(330), static_cast<std::uint32_t>(out.size()));
    rawIfd = writeIFD(out, rawTags);
  }
  if (out.size() % 2 != 0) out.push_back(0);
  // The Exif IFD follows the image IFDs, and its offset goes into IFD0's Exif pointer.
  patch32(out, ifd0.at(34665), static_cast<std::uint32_t>(out.size()));
  writeIFD(out, exifTags);

  if (o.preview != Preview::None) {
    if (out.size() % 2 != 0) out.push_back(0);
    // The preview data follows the Exif IFD, and its offset goes into IFD0's strip-offset field.
    patch32(out, ifd0.at(273), static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), previewData.begin(), previewData.end());
  }
  if (out.size() % 2 != 0) out.push_back(0);
  // The raw strip comes last. Its offset goes into rawIfd's strip field, which is IFD0's own field
  // when there is no preview.
  patch32(out, rawIfd.at(273), static_cast<std::uint32_t>(out.size()));
  out.insert(out.end(), raw.begin(), raw.end());
  return out;
}

Result<void> write(const std::string& path, const Options& options) {
  auto data = make(options);
  if (!data) return fail(data.error());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return fail(Error::pathError("open", path, errno));
  const bool ok = std::fwrite(data->data(), 1, data->size(), f) == data->size();
  // errno is saved right after fwrite because fclose may change it. A short write reports this
  // saved code; otherwise fclose's own errno is reported.
  const int writeErr = errno;
  // fclose is evaluated first, so the file is closed even when the write fell short.
  if (std::fclose(f) != 0 || !ok) return fail(Error::pathError("write", path, ok ? errno : writeErr));
  return {};
}

}  // namespace brivanto::testsupport::dng
