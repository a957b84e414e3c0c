// SPDX-License-Identifier: GPL-3.0-or-later
// RawDecoder: the backend's door to RAW files. Every operation copies what it
// needs out of the native LibRaw wrapper and releases all native resources
// before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/photo_metadata.h"
#include "core/raw/libraw/brivanto_libraw.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::raw {

struct RawPreview {
  std::vector<std::uint8_t> Data;  // always a complete JPEG file
  std::string MIME;                // "image/jpeg"
  int Width = 0;
  int Height = 0;
  std::string Source;  // "embedded" or "rendered"
  // For an embedded JPEG found in the file as it is: Data[StoredPrefix..]
  // are the file's bytes from StoredOffset on; the first StoredPrefix bytes
  // are LibRaw's own (see brivanto_raw_preview).
  bool Stored = false;
  std::uint64_t StoredOffset = 0;
  std::uint64_t StoredPrefix = 0;
};

// Stateless; one value may serve any number of concurrent calls.
class RawDecoder {
 public:
  // The JPEG the camera embedded, untouched; Width and Height are the
  // preview's own. Never develops RAW data; the context is checked only
  // before the file is opened.
  Result<RawPreview> ExtractPreview(const Context& ctx, const std::string& path) const;

  // A development scaled to fit maxDim x maxDim (maxDim <= 0: full size,
  // unscaled), as a JPEG. A bounded render develops at half size. Ending
  // the context stops LibRaw and makes the call return the context's error.
  Result<RawPreview> RenderPreview(const Context& ctx, const std::string& path, int maxDim) const;

  // Camera, lens, exposure and capture time; the file is only identified.
  Result<image::PhotoMetadata> ReadMetadata(const Context& ctx, const std::string& path) const;

  // The same on a file already opened by fs::openRegularFile (the caller
  // keeps it open); `name` is the photograph's path, for error texts. LibRaw
  // opens nothing itself.
  Result<RawPreview> ExtractPreviewFd(int fd, const std::string& name) const;
  Result<RawPreview> RenderPreviewFd(const Context& ctx, int fd, const std::string& name, int maxDim) const;
  Result<image::PhotoMetadata> ReadMetadataFd(int fd, const std::string& name) const;
};

// Media type of an embedded preview: only the camera's JPEG is passed on.
Result<std::string> mimeForPreview(int format, int channels, int bits);

image::PhotoMetadata metadataFromLibRaw(const brivanto_raw_metadata& m);

// v, or 0 when v is NaN or infinite.
double finiteFloat64(double v);

}  // namespace brivanto::raw
