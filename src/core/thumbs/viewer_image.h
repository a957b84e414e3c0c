// SPDX-License-Identifier: GPL-3.0-or-later
// What the viewer is sent for one photograph: the photograph itself when a
// browser draws it, a RAW file's companion JPEG, the JPEG preview embedded
// in a RAW file when it is large enough, else a development (for TIFF and
// HEIF frames a rendering) cached once per file and modification time.
// For judging sharpness the viewer may ask for the full-size picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/raw/libraw/raw_decoder.h"
#include "support/context.h"
#include "support/error.h"
#include "support/fs.h"

namespace brivanto::thumbs {

// A picture held in memory (an embedded preview).
struct ImageBytes {
  std::string mime;
  std::vector<std::uint8_t> data;
};

// A picture that lies in a file as it is sent (a RAW file's embedded JPEG):
// `prefix`, then `length` bytes of `file` from `offset`. The range was seen
// to lie within the file and to begin a JPEG.
struct FileSlice {
  std::string mime;
  std::shared_ptr<const fs::Fd> file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string prefix;
};

struct ViewerImage {
  // The file to send as it is (the photograph, its companion JPEG or a
  // cached development), the bytes to send, or where in a file they lie.
  std::variant<std::string, ImageBytes, FileSlice> source;
  // Why the photograph itself is sent when a development failed.
  std::optional<Error> renderError;
};

// Where embedded previews come from; RawDecoder's unless replaced (tests
// stand in a decoder that waits until its request is superseded).
using PreviewExtractor = std::function<Result<raw::RawPreview>(const Context& ctx, const std::string& path)>;

// Which picture: one that fills a screen (a RAW development at most
// image::kViewerMaxSide), or every pixel the frame has.
enum class ViewerSize { Screen, Full };

// Keeps the viewer's requests in progress and the one development slot for
// as long as it lives. Safe to call from several threads at once.
class ViewerImages {
 public:
  explicit ViewerImages(PreviewExtractor extractPreview = {});
  ~ViewerImages();
  ViewerImages(const ViewerImages&) = delete;
  ViewerImages& operator=(const ViewerImages&) = delete;

  // The image to show for `path`. A request that needs a RAW preview or a
  // development is registered: a `viewer` one (the picture on display)
  // cancels the previous viewer request and every other one in progress,
  // and developments run one at a time. Fails only with the context's error,
  // when the request was superseded (or `parent` ended) before it had an
  // answer. A full-size request of a RAW file takes the embedded preview
  // only when it is full size (image::isFullSizePreview), else a development
  // at the sensor's size, cached under a key of its own. TIFF and HEIF
  // frames keep their screen-sized rendering.
  Result<ViewerImage> get(const Context& parent, const std::string& path, bool viewer,
                          ViewerSize size = ViewerSize::Screen);

  struct Requests;  // the requests in progress; the .cpp's own

 private:
  struct StoredPreviews;  // where embedded JPEGs lie, per file
  // The embedded JPEG of a RAW file as a range of it: sent, too small for
  // the request (a development follows), or not known as a range (its
  // bytes are asked for instead).
  struct Stored {
    enum Outcome { Unknown, TooSmall, Sent } outcome;
    std::optional<FileSlice> slice = std::nullopt;
  };
  Stored storedPreview(const Context& ctx, const std::string& path, ViewerSize size);

  PreviewExtractor extractPreview_;
  bool previewsFromHelper_;  // no extractor was given: the range of the file is sent
  std::unique_ptr<Requests> requests_;
  std::unique_ptr<StoredPreviews> stored_;
};

}  // namespace brivanto::thumbs
