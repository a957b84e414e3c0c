// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/raw/libraw/raw_decoder.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "core/image/jpeg_encode.h"
#include "core/image/renditions.h"
#include "core/image/scale.h"
#include "core/raw/libraw/cancel_watcher.h"
#include "support/quote.h"

namespace brivanto::raw {

namespace {

// The wrapper truncates longer messages; LibRaw's own are far shorter.
constexpr std::size_t kErrorBufferSize = 1024;
using ErrorBuffer = std::array<char, kErrorBufferSize>;

// Copies up to the first NUL, or all 1024 bytes when the wrapper wrote none, so a text without a
// terminator never reads past the buffer.
std::string bufferText(const ErrorBuffer& buf) {
  return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

// An empty buffer means the wrapper reported a failure code without a message; callers still get
// readable text, and the code itself is added by the caller.
std::string bufferTextOrUnknown(const ErrorBuffer& buf) {
  std::string text = bufferText(buf);
  return text.empty() ? std::string("unknown LibRaw error") : text;
}

// A path with a NUL inside would reach LibRaw cut short and open another file.
bool hasNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

// The guard is handed the address of a record on the stack, so its deleter gives the record to the
// wrapper's release call instead of deleting the pointer.
struct PreviewRelease {
  void operator()(brivanto_raw_preview* p) const noexcept { brivanto_libraw_free_preview(p); }
};
using PreviewGuard = std::unique_ptr<brivanto_raw_preview, PreviewRelease>;

// LibRaw's call on the file, by path or by descriptor.
using PreviewCall = std::function<int32_t(brivanto_raw_preview* out, char* err, std::size_t cap)>;
using RenderCall =
    std::function<int32_t(brivanto_libraw_cancel_token* token, brivanto_raw_preview* out, char* err, std::size_t cap)>;
using MetadataCall = std::function<int32_t(brivanto_raw_metadata* out, char* err, std::size_t cap)>;

// Shared by the path and descriptor variants: the lambda does the one native call, and everything
// else (error text, copying, the media type) is common. The guard is created only after the call
// reports success.
Result<RawPreview> extractWith(const std::string& path, const PreviewCall& call) {
  auto quotedPath = [&path] { return quote(path); };  // only an error needs it
  ErrorBuffer errBuf{};
  brivanto_raw_preview record{};
  int32_t code = call(&record, errBuf.data(), errBuf.size());
  if (code != 0) {
    return fail(Error(fmt::format("extract embedded RAW preview from {}: {} (code {})", quotedPath(),
                                  bufferTextOrUnknown(errBuf), code)));
  }
  // From here on every return, including the empty-data and media-type failures, releases the
  // record.
  PreviewGuard release(&record);
  if (record.data == nullptr || record.size == 0) {
    return fail(
        Error(fmt::format("extract embedded RAW preview from {}: LibRaw returned empty data", quotedPath())));
  }
  RawPreview out;
  // The bytes are copied into the vector because the guard releases the native buffer when this
  // function returns.
  out.Data.assign(record.data, record.data + record.size);
  // Only JPEG previews pass; a bitmap preview fails here, after the copy, and the guard still
  // releases the record.
  auto mime = mimeForPreview(record.format, record.colors, record.bits);
  if (!mime)
    return fail(Error::wrap(fmt::format("extract embedded RAW preview from {}", quotedPath()), mime.error()));
  out.MIME = std::move(*mime);
  out.Width = record.width;
  out.Height = record.height;
  out.Source = "embedded";
  // Stored is set only when the prefix fits inside the data. For example, size 1000 and prefix 2
  // mean Data[2..999] match the file from StoredOffset on.
  if (record.stored != 0 && record.stored_prefix <= record.size) {
    out.Stored = true;
    out.StoredOffset = record.stored_offset;
    out.StoredPrefix = record.stored_prefix;
  }
  return out;
}

// Renders through a per-call cancel token that a CancelWatcher ties to the context for the length
// of the native call. It then validates the buffer as 8-bit RGB and JPEG-encodes it, scaled or as
// is.
Result<RawPreview> renderWith(const Context& ctx, const std::string& path, int maxDim, const RenderCall& call) {
  auto quotedPath = [&path] { return quote(path); };  // only an error needs it
  ErrorBuffer errBuf{};
  TokenPtr token(brivanto_libraw_cancel_token_create());
  if (!token) return fail(Error("cannot allocate LibRaw cancel token"));

  brivanto_raw_preview record{};
  int32_t code = 0;
  {
    // The watcher lives only around the call, so it has stopped before the record is inspected;
    // the token it uses stays valid until the end of the function.
    CancelWatcher watcher(ctx, token.get());
    code = call(token.get(), &record, errBuf.data(), errBuf.size());
  }  // the watcher has finished; the token outlives it
  // The guard is set before any check, so the record is released on every path below, cancelled
  // and failed ones included.
  PreviewGuard release(&record);

  // A cancelled render reports why it was cancelled, not LibRaw's code.
  if (auto err = ctx.err()) return fail(*err);
  if (code != 0) {
    return fail(Error(fmt::format("render RAW preview from {}: {} (code {})", quotedPath(),
                                  bufferTextOrUnknown(errBuf), code)));
  }
  if (record.data == nullptr || record.size == 0) {
    return fail(Error(fmt::format("render RAW preview from {}: empty image", quotedPath())));
  }
  const int w = record.width;
  const int h = record.height;
  const int c = record.colors;
  const int b = record.bits;
  // Checked before the size product, so negative or zero dimensions never reach the int64
  // multiplication or a conversion to size_t.
  if (w < 1 || h < 1) {
    return fail(
        Error(fmt::format("render RAW preview from {}: invalid dimensions {}x{}", quotedPath(), w, h)));
  }
  // The buffer is then read as w*3-byte rows of 3 samples, so anything other than 8-bit, 3-channel
  // output is refused rather than misread.
  if (c != 3 || b != 8) {
    return fail(Error(fmt::format("render RAW preview from {}: unsupported output: {} channels, {} bits",
                                  quotedPath(), c, b)));
  }
  // Computed in 64 bits: 6000x4000x3 is 72,000,000, which fits in an int, but larger sensors could
  // overflow 32-bit arithmetic. A buffer larger than needed is accepted; a smaller one is not.
  const std::int64_t need = static_cast<std::int64_t>(w) * h * 3;
  if (need < 1 || record.size < static_cast<std::uint64_t>(need)) {
    return fail(
        Error(fmt::format("render RAW preview from {}: invalid pixel buffer; {}x{} \u00d7 {} channels "
                          "requires {} bytes, got {}",
                          quotedPath(), w, h, 3, need, record.size)));
  }

  // The development is copied out of LibRaw's buffer by the scaling, or
  // encoded straight from it when it already fits. Alpha would be opaque
  // throughout and a JPEG has none, so the pixels stay RGB: the result is
  // the same as widening to RGBA first, without a pass over the full image.
  const image::Size size = image::fitWithin(w, h, maxDim);
  Result<std::vector<std::uint8_t>> jpeg = fail(Error("not encoded"));
  // When the fitted size equals the development's own, encoding reads LibRaw's buffer directly.
  // The release therefore has to come after encodeJPEG has finished reading record.data.
  if (size == image::Size{w, h}) {
    jpeg = image::encodeJPEG(record.data, w, h, static_cast<std::size_t>(w) * 3, 3, image::kViewerQuality);
    // Frees LibRaw's copy of the development before the result is assembled; from here on
    // record.data must not be read.
    release.reset();
  } else {
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(size.width) *
                                     static_cast<std::size_t>(size.height) * 3);
    image::scaleBilinear(record.data, w, h, static_cast<std::size_t>(w) * 3, scaled.data(), size.width,
                         size.height, static_cast<std::size_t>(size.width) * 3, 3);
    // Once scaled, the full-size development is no longer needed. It is freed before encoding so
    // both buffers are not held during the encode.
    release.reset();
    // Checked between scaling and encoding, so a context ended during the scale skips the encode.
    if (auto err = ctx.err()) return fail(*err);
    jpeg = image::encodeJPEG(scaled.data(), size.width, size.height, static_cast<std::size_t>(size.width) * 3,
                             3, image::kViewerQuality);
  }
  if (!jpeg)
    return fail(Error::wrap(fmt::format("encode rendered RAW preview from {}", quotedPath()), jpeg.error()));
  // Checked again after encoding, so a context that ended during the encode still fails the call
  // even though the JPEG was produced.
  if (auto err = ctx.err()) return fail(*err);

  RawPreview out;
  out.Data = std::move(*jpeg);
  out.MIME = "image/jpeg";
  out.Width = size.width;
  out.Height = size.height;
  out.Source = "rendered";
  return out;
}

// Metadata reading takes no cancel token, so the context can only be consulted after the native
// call returns; a context error there still outranks LibRaw's code.
Result<image::PhotoMetadata> metadataWith(const Context& ctx, const std::string& path, const MetadataCall& call) {
  brivanto_raw_metadata record{};
  ErrorBuffer errBuf{};
  int32_t code = call(&record, errBuf.data(), errBuf.size());
  if (auto err = ctx.err()) return fail(*err);
  if (code != 0) {
    std::string text = bufferText(errBuf);
    // With no text from the wrapper, the message falls back to the numeric code, e.g. "LibRaw
    // error -4".
    if (text.empty()) text = fmt::format("LibRaw error {}", code);
    return fail(Error(fmt::format("raw: read metadata from {}: {}", quote(path), text)));
  }
  return metadataFromLibRaw(record);
}

}  // namespace

// The context is checked once, before anything is opened. The empty and NUL checks refuse paths
// that LibRaw would otherwise open as a different file name.
Result<RawPreview> RawDecoder::ExtractPreview(const Context& ctx, const std::string& path) const {
  if (auto err = ctx.err()) return fail(*err);
  if (path.empty()) return fail(Error("raw path is empty"));
  if (hasNul(path))
    return fail(
        Error(fmt::format("extract embedded RAW preview from {}: path contains a NUL byte", quote(path))));
  return extractWith(path, [&](brivanto_raw_preview* out, char* err, std::size_t cap) {
    return brivanto_libraw_extract_preview(path.c_str(), out, err, cap);
  });
}

// The descriptor variant runs no checks of its own: `name` only appears in error texts, and the
// caller has already opened the file.
Result<RawPreview> RawDecoder::ExtractPreviewFd(int fd, const std::string& name) const {
  return extractWith(name, [&](brivanto_raw_preview* out, char* err, std::size_t cap) {
    return brivanto_libraw_extract_preview_fd(fd, out, err, cap);
  });
}

Result<RawPreview> RawDecoder::RenderPreview(const Context& ctx, const std::string& path, int maxDim) const {
  if (auto err = ctx.err()) return fail(*err);
  if (path.empty()) return fail(Error("raw path is empty"));
  if (hasNul(path))
    return fail(Error(fmt::format("render RAW preview from {}: path contains a NUL byte", quote(path))));
  return renderWith(ctx, path, maxDim,
                    [&](brivanto_libraw_cancel_token* token, brivanto_raw_preview* out, char* err, std::size_t cap) {
                      // Any positive maxDim asks the wrapper for a bounded render (flag 1); maxDim
                      // <= 0 asks for the full-size development (flag 0).
                      return brivanto_libraw_render_preview(path.c_str(), maxDim > 0 ? 1 : 0, token, out, err, cap);
                    });
}

Result<RawPreview> RawDecoder::RenderPreviewFd(const Context& ctx, int fd, const std::string& name,
                                               int maxDim) const {
  // The context is checked here and again inside renderWith; the descriptor variant skips the path
  // checks because `name` is never opened.
  if (auto err = ctx.err()) return fail(*err);
  return renderWith(ctx, name, maxDim,
                    [&](brivanto_libraw_cancel_token* token, brivanto_raw_preview* out, char* err, std::size_t cap) {
                      return brivanto_libraw_render_preview_fd(fd, maxDim > 0 ? 1 : 0, token, out, err, cap);
                    });
}

Result<image::PhotoMetadata> RawDecoder::ReadMetadata(const Context& ctx, const std::string& path) const {
  if (auto err = ctx.err()) return fail(*err);
  if (path.empty()) return fail(Error("raw: empty file path"));
  if (hasNul(path))
    return fail(Error(fmt::format("raw: read metadata from {}: path contains a NUL byte", quote(path))));
  return metadataWith(ctx, path, [&](brivanto_raw_metadata* out, char* err, std::size_t cap) {
    return brivanto_libraw_read_metadata(path.c_str(), out, err, cap);
  });
}

Result<image::PhotoMetadata> RawDecoder::ReadMetadataFd(int fd, const std::string& name) const {
  // A background context is passed, so the context check inside metadataWith never fails for
  // descriptor reads.
  return metadataWith(Context::background(), name, [&](brivanto_raw_metadata* out, char* err, std::size_t cap) {
    return brivanto_libraw_read_metadata_fd(fd, out, err, cap);
  });
}

// Bitmap previews are refused with their depth and channel count in the text, so the caller can
// tell an unsupported bitmap from an unknown format code.
Result<std::string> mimeForPreview(int format, int channels, int bits) {
  switch (format) {
    case BRIVANTO_RAW_FORMAT_JPEG:
      return std::string("image/jpeg");
    case BRIVANTO_RAW_FORMAT_BITMAP:
      return fail(Error(fmt::format(
          "embedded preview is a {}-bit bitmap with {} channels; JPEG/PNG encoding is not implemented", bits,
          channels)));
    default:
      return fail(Error(fmt::format("unsupported embedded preview format {} ({}-bit, {} channels)", format,
                                    bits, channels)));
  }
}

double finiteFloat64(double v) {
  return std::isfinite(v) ? v : 0;
}

// Text fields are read only up to their array size, so a field filling its array without a
// terminator is still bounded. Non-finite numbers become 0.
image::PhotoMetadata metadataFromLibRaw(const brivanto_raw_metadata& m) {
  auto text = [](const char* field, std::size_t cap) {
    return image::cleanCameraText(std::string_view(field, strnlen(field, cap)));
  };
  image::PhotoMetadata md;
  md.Width = m.width;
  md.Height = m.height;
  md.Orientation = m.orientation;
  md.CameraMake = text(m.camera_make, sizeof m.camera_make);
  md.CameraModel = text(m.camera_model, sizeof m.camera_model);
  md.LensMake = text(m.lens_make, sizeof m.lens_make);
  md.LensModel = text(m.lens_model, sizeof m.lens_model);
  md.ISO = finiteFloat64(m.iso);
  md.Shutter = finiteFloat64(m.shutter);
  md.Aperture = finiteFloat64(m.aperture);
  md.FocalLength = finiteFloat64(m.focal_length);
  // Set to 0 regardless of the record; no field of it is read for the exposure bias.
  md.ExposureBias = 0;
  // A timestamp of 0 or less leaves CapturedAt unset instead of giving the epoch or an earlier
  // instant.
  if (m.captured_at_unix >= 1) {
    md.CapturedAt =
        image::localCaptureTime(std::chrono::sys_seconds(std::chrono::seconds(m.captured_at_unix)));
  }
  return md;
}

}  // namespace brivanto::raw
