// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/jpeg_decode.h"

#include <turbojpeg.h>

#include "core/image/image_limits.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace brivanto::thumbs {
namespace {

struct HandleCloser {
  void operator()(void* handle) const noexcept { tjDestroy(handle); }
};

Error jpegError(void* handle) {
  return Error(std::string("jpeg: ") + tjGetErrorStr2(handle));
}

// Adobe CMYK files store inverted ink values; with those, a channel's
// brightness is its ink value scaled by the black value.
void cmykToRGB(const std::vector<std::uint8_t>& cmyk, image::RGBAImage& out) {
  const std::size_t n = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned k = cmyk[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      out.pixels[i * 4 + c] = static_cast<std::uint8_t>((cmyk[i * 4 + c] * k + 127) / 255);
    }
  }
}

}  // namespace

void limitJPEGDecoderMemory() {
  // 192 MB: a progressive 4:2:0 picture of about 64 million pixels.
  ::setenv("JPEGMEM", "192m", 1);
}

Result<DecodedJPEG> decodeJPEG(std::string_view data, int minWidth) {
  std::unique_ptr<void, HandleCloser> handle(tjInitDecompress());
  if (!handle) return fail(jpegError(nullptr));
  auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const auto size = static_cast<unsigned long>(data.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes, size, &width, &height, &subsamp, &colorspace) != 0)
    return fail(jpegError(handle.get()));
  if (width < 1 || height < 1) return fail(Error("jpeg: image has no pixels"));
  // A few hundred bytes can claim 65500 x 65500: refused before decoding.
  if (image::exceedsPixelLimit(width, height)) return fail(Error("jpeg: image too large"));

  // The reduction (factor at most 1) with the narrowest result that is
  // still at least minWidth wide; full size when none is.
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  tjscalingfactor chosen{1, 1};
  int chosenWidth = width;
  for (int i = 0; minWidth > 0 && factors != nullptr && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    const int scaled = TJSCALED(width, f);
    if (f.num <= f.denom && scaled >= minWidth && scaled < chosenWidth) {
      chosen = f;
      chosenWidth = scaled;
    }
  }
  const int w = TJSCALED(width, chosen);
  const int h = TJSCALED(height, chosen);

  DecodedJPEG out{image::RGBAImage::make(w, h), width, height};
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  std::vector<std::uint8_t> cmykPixels;
  if (cmyk) cmykPixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  unsigned char* target = cmyk ? cmykPixels.data() : out.pixels.pixels.data();
  const int rc = tjDecompress2(handle.get(), bytes, size, target, w, 0, h, cmyk ? TJPF_CMYK : TJPF_RGBX, 0);
  if (rc != 0 && tjGetErrorCode(handle.get()) != TJERR_WARNING) return fail(jpegError(handle.get()));
  if (cmyk) cmykToRGB(cmykPixels, out.pixels);
  return out;
}

}  // namespace brivanto::thumbs
