// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF through libtiff's RGBA reader, which knows every photometric
// interpretation, bit depth and layout that libtiff supports (strips, tiles,
// separate planes, palettes, YCbCr...). Bands of whole strips or tile rows are
// read and streamed into the shrinker; only the first image of the file.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/thumbs/formats/box_shrink.h"
#include "core/thumbs/formats/decoders.h"
#include "support/file_reader.h"

namespace brivanto::thumbs::formats {

namespace {

// The RGBA reader packs a pixel as R | G << 8 | B << 16 | A << 24: bytes
// R, G, B, A in memory on little-endian machines, which is all we build for.
static_assert(std::endian::native == std::endian::little);

// libtiff's messages for this handle, kept instead of printed.
struct Messages {
  std::string first;
};

int keepError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* messages = static_cast<Messages*>(user);
  if (messages->first.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    messages->first = module && *module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;  // handled: libtiff's global handler stays silent
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// An in-memory file for TIFFClientOpen.
struct Memory {
  std::span<const std::uint8_t> bytes;
  toff_t pos = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t size) {
  auto* m = static_cast<Memory*>(h);
  if (size <= 0 || m->pos >= m->bytes.size()) return 0;
  const auto n = std::min<toff_t>(static_cast<toff_t>(size), m->bytes.size() - m->pos);
  std::memcpy(buf, m->bytes.data() + m->pos, n);
  m->pos += n;
  return static_cast<tsize_t>(n);
}
tsize_t memWrite(thandle_t, tdata_t, tsize_t) {
  return -1;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Memory*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  if (whence == SEEK_END) base = m->bytes.size();
  // libtiff passes negative offsets as huge unsigned values: wrap-around
  // arithmetic gives the right answer, and anything past the end just reads 0 bytes.
  m->pos = base + off;
  return m->pos;
}
int memClose(thandle_t) {
  return 0;
}
toff_t memSize(thandle_t h) {
  return static_cast<Memory*>(h)->bytes.size();
}
int noMap(thandle_t, tdata_t*, toff_t*) {
  return 0;
}
void noUnmap(thandle_t, tdata_t, toff_t) {}

// A file for TIFFClientOpen: libtiff's own open by name would block on a
// FIFO, and its descriptor open would close the caller's descriptor.
tsize_t fileRead(thandle_t h, tdata_t buf, tsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tsize_t>(static_cast<fs::FileReader*>(h)->read(buf, static_cast<std::size_t>(size)));
}
toff_t fileSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<fs::FileReader*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = f->position();
  if (whence == SEEK_END) base = f->size();
  f->seek(base + off);  // wraps like memSeek; past the end reads 0 bytes
  return f->position();
}
toff_t fileSize(thandle_t h) {
  return static_cast<fs::FileReader*>(h)->size();
}

struct TiffClose {
  void operator()(TIFF* tif) const noexcept { TIFFClose(tif); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const noexcept { TIFFOpenOptionsFree(o); }
};
struct RGBAImageEnd {
  void operator()(TIFFRGBAImage* img) const noexcept { TIFFRGBAImageEnd(img); }
};

Error tiffError(const Messages& messages, const char* fallback) {
  return Error(std::string("tiff: ") + (messages.first.empty() ? fallback : messages.first.c_str()));
}

// Rows a band holds: whole strips or tile rows (reading part of one would
// decode it again for the next band), at least 16 rows.
std::uint32_t bandRows(TIFF* tif, std::uint32_t height) {
  std::uint32_t unit = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  unit = std::clamp<std::uint32_t>(unit, 1, height);
  const std::uint32_t units = (16 + unit - 1) / unit;
  return std::min(height, unit * units);
}

}  // namespace

Result<DecodedImage> decodeTIFF(const Source& source, const DecodeRequest& request) {
  Messages messages;
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return fail("tiff: out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropWarning, nullptr);
  // One allocation of a damaged file may not claim more than this.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{1} << 30);

  Memory memory{source.bytes};
  fs::FileReader file(source.fd);
  std::unique_ptr<TIFF, TiffClose> tif;
  // "m": no memory mapping (neither kind maps anyway).
  if (source.isFile()) {
    tif.reset(TIFFClientOpenExt("file", "rm", &file, fileRead, memWrite, fileSeek, memClose, fileSize, noMap,
                                noUnmap, options.get()));
  } else {
    tif.reset(TIFFClientOpenExt("memory", "rm", &memory, memRead, memWrite, memSeek, memClose, memSize, noMap,
                                noUnmap, options.get()));
  }
  if (!tif) return fail(tiffError(messages, "cannot open"));

  char refusal[1024] = "";
  TIFFRGBAImage reader{};
  if (!TIFFRGBAImageOK(tif.get(), refusal) || !TIFFRGBAImageBegin(&reader, tif.get(), 1, refusal)) {
    return fail(Error(std::string("tiff: ") + refusal));
  }
  std::unique_ptr<TIFFRGBAImage, RGBAImageEnd> readerEnd(&reader);
  const std::uint32_t width = reader.width, height = reader.height;
  if (width == 0 || height == 0 || image::exceedsPixelLimit(width, height) ||
      width > static_cast<std::uint32_t>(INT32_MAX)) {
    return fail("tiff: unsupported image size");
  }

  // Rows as stored, top first; the orientation is handed back to the caller.
  const int orientation = reader.orientation >= 1 && reader.orientation <= 8 ? reader.orientation : 1;
  reader.orientation = ORIENTATION_TOPLEFT;
  reader.req_orientation = ORIENTATION_TOPLEFT;

  BoxShrinker shrinker(
      static_cast<int>(width), static_cast<int>(height),
      shrinkFactor(static_cast<int>(width), static_cast<int>(height), request.minWidth, request.minLongSide),
      request.background);
  const std::uint32_t band = bandRows(tif.get(), height);
  // A band of a few huge strips holds much of the picture, and libtiff the
  // strip besides.
  LargeDecodeSlot slot;
  if (auto r = slot.acquire(std::int64_t{8} * width * band, request.context); !r) return fail(r.error());
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * band);
  for (std::uint32_t y = 0; y < height; y += band) {
    if (request.context.done()) return fail(*request.context.err());
    const std::uint32_t rows = std::min(band, height - y);
    reader.row_offset = static_cast<int>(y);
    reader.col_offset = 0;
    if (!TIFFRGBAImageGet(&reader, raster.data(), width, rows))
      return fail(tiffError(messages, "read failed"));
    for (std::uint32_t r = 0; r < rows; ++r) {
      shrinker.addRow(
          reinterpret_cast<const std::uint8_t*>(raster.data() + static_cast<std::size_t>(r) * width),
          PixelLayout::RGBAPremultiplied);
    }
  }

  DecodedImage out;
  out.image = shrinker.take();
  out.orientation = orientation;
  out.fullWidth = static_cast<int>(width);
  out.fullHeight = static_cast<int>(height);
  return out;
}

}  // namespace brivanto::thumbs::formats
