// SPDX-License-Identifier: GPL-3.0-or-later
// The endpoints behind the server's gate, on cpp-httplib's types. Internal
// to src/server: nothing above this layer sees httplib.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string_view>

#include "app/app.h"
#include "server/http_types.h"
#include "server/sse_hub.h"

namespace brivanto::server::routes {

// Request bodies past this size are refused with 413.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{16} << 20;

void text(httplib::Response& res, int status, std::string_view body);
// {"error": "<message>"}
void jsonError(httplib::Response& res, int status, std::string_view message);

// POST /api/call/<Method>: reads the argument array (at most kMaxBodyBytes)
// and runs the bound method on this thread.
void boundCall(app::App& app, std::string_view method, httplib::Response& res,
               const httplib::ContentReader& content);

// GET /api/events: the page's event stream until it goes away or the hub closes.
void eventStream(SseHub& hub, httplib::Response& res);

// GET/HEAD of a file of the embedded page; "/" is index.html.
void asset(const httplib::Request& req, httplib::Response& res);

// Offers the request to `handler`; true when it answered.
bool delegate(const RequestHandler& handler, const httplib::Request& req, httplib::Response& res);

}  // namespace brivanto::server::routes
