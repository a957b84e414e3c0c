// SPDX-License-Identifier: GPL-3.0-or-later
// Progress events carry one record, encoded like every other page value.
#include "app/app.h"
#include "app/json_codec.h"
#include "support/utf8.h"

namespace brivanto::app {

void App::emitProgress(std::string_view name, const Progress& progress) const {
  codec::Json data = codec::Json::array();
  // The file name is shown, never used to find the file.
  Progress shown = progress;
  shown.fileName = utf8::readable(progress.fileName);
  data.push_back(codec::encode(shown));
  emit(name, data.dump(-1, ' ', false, codec::Json::error_handler_t::replace));
}

}  // namespace brivanto::app
