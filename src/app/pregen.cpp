// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails made ahead of need, for the frames the page is about to show.
#include "core/thumbs/pregen.h"
#include "app/app.h"

namespace brivanto::app {

void App::PreGenerateThumbs(const std::vector<std::string>& paths) {
  thumbs::preGenerateInBackground(paths);
}

}  // namespace brivanto::app
