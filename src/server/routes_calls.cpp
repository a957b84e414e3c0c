// SPDX-License-Identifier: GPL-3.0-or-later
// Bound calls: the argument array in, {"result"} or {"error"} out.
#include "app/bindings.h"
#include "server/routes.h"
#include "support/memory.h"

namespace brivanto::server::routes {
namespace {

// Past this, a request's memory is handed back once it is answered.
constexpr std::size_t kLargeBodyBytes = std::size_t{1} << 20;

void readAndCall(app::App& app, std::string_view method, httplib::Response& res,
                 const httplib::ContentReader& content, bool& large) {
  std::string body;
  bool tooLarge = false;
  // The library refuses a declared Content-Length over the limit itself; a
  // chunked or compressed body is counted here as it arrives.
  bool complete = content([&](const char* data, std::size_t size) {
    if (size > kMaxBodyBytes - body.size()) {
      tooLarge = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  large = body.size() >= kLargeBodyBytes;
  if (tooLarge || (!complete && res.status == 413)) {
    jsonError(res, 413, "request body too large (the limit is 16 MiB)");
    // The rest of an abandoned body would be read as the next request.
    if (tooLarge) res.set_header("Connection", "close");
    return;
  }
  if (!complete) {
    jsonError(res, 400, "could not read the request body");
    res.set_header("Connection", "close");
    return;
  }
  app::CallReply reply = app::callBound(app, method, body);
  res.status = reply.status == app::CallStatus::Rejected ? 400 : 200;
  res.set_content(reply.body, "application/json");
}

}  // namespace

void boundCall(app::App& app, std::string_view method, httplib::Response& res,
               const httplib::ContentReader& content) {
  bool large = false;
  readAndCall(app, method, res, content, large);
  // The body and whatever was parsed from it are gone by now.
  if (large) releaseFreeMemory();
}

}  // namespace brivanto::server::routes
