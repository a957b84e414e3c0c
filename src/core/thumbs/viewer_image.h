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

namespace brivanto::thumbs {

// A picture held in memory (an embedded preview).
struct ImageBytes {
  std::string mime;
  std::vector<std::uint8_t> data;
};

struct ViewerImage {
  // The file to send as it is (the photograph, its companion JPEG or a
  // cached development), or the bytes to send.
  std::variant<std::string, ImageBytes> source;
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
  PreviewExtractor extractPreview_;
  std::unique_ptr<Requests> requests_;
};

}  // namespace brivanto::thumbs
