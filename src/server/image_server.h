// SPDX-License-Identifier: GPL-3.0-or-later
// The image server: answers "/thumb/<path>" with the photograph's thumbnail
// and "/local/<path>" with the image for the large view (what
// `thumbs::ViewerImages` chooses), and passes every other request on.
#pragma once

#include "core/thumbs/viewer_image.h"
#include "server/http_types.h"

namespace brivanto::server {

// The handler to install in front of the page assets. It keeps its own
// state (viewer requests in progress, the one-slot render gate) for as long
// as any copy of it lives. `previews` replaces RawDecoder's embedded
// previews (tests).
RequestHandler LocalFileMiddleware(thumbs::PreviewExtractor previews = {});

}  // namespace brivanto::server
