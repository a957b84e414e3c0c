// The image server: answers "/thumb/<path>" with the photograph's thumbnail
// and "/local/<path>" with the image for the large view (for RAW files the
// companion JPEG, the embedded preview or a cached development), and passes
// every other request on to `next`.
#pragma once

#include <functional>
#include <string>

#include "core/raw/libraw/raw_decoder.h"
#include "server/http_types.h"

namespace brivanto::server {

// Where RAW previews come from; RawDecoder's unless replaced (tests stand
// in a decoder that waits for its request to be superseded).
struct RawPreviewSource {
  std::function<Result<raw::RawPreview>(const Context& ctx, const std::string& path)> extractPreview;
};

// The handler to install in front of the page assets. It keeps its own
// state (viewer requests in progress, the one-slot render gate) for as long
// as any copy of it lives. `next` may be empty: the request is then passed
// on to the assets.
RequestHandler LocalFileMiddleware(RequestHandler next = nullptr, RawPreviewSource previews = {});

}  // namespace brivanto::server
