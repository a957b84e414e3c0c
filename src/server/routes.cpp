// SPDX-License-Identifier: GPL-3.0-or-later
// Plain answers shared by the endpoints.
#include <nlohmann/json.hpp>

#include "server/routes.h"

namespace brivanto::server::routes {

// set_content replaces the body and its Content-Type; the status is set separately.
void text(httplib::Response& res, int status, std::string_view body) {
  res.status = status;
  res.set_content(std::string(body), "text/plain; charset=utf-8");
}

void jsonError(httplib::Response& res, int status, std::string_view message) {
  nlohmann::json body = {{"error", std::string(message)}};
  res.status = status;
  // Compact output; invalid UTF-8 in the message is replaced instead of making dump throw.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

}  // namespace brivanto::server::routes
