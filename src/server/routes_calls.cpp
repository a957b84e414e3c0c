// Bound calls: the argument array in, {"result"} or {"error"} out.
#include "app/bindings.h"
#include "server/routes.h"

namespace brivanto::server::routes {

void boundCall(app::App& app, std::string_view method, httplib::Response& res,
               const httplib::ContentReader& content) {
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

}  // namespace brivanto::server::routes
