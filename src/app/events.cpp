// Progress events carry one record, encoded like every other page value.
#include "app/app.h"
#include "app/json_codec.h"

namespace brivanto::app {

void App::emitProgress(std::string_view name, const Progress& progress) const {
  codec::Json data = codec::Json::array();
  data.push_back(codec::encode(progress));
  emit(name, data.dump(-1, ' ', false, codec::Json::error_handler_t::replace));
}

}  // namespace brivanto::app
