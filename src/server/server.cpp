// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "app/bindings.h"
#include "server/auth.h"
#include "server/gated_server.h"
#include "server/routes.h"
#include "server/sse_hub.h"
#include "support/log.h"

namespace brivanto::server {
namespace {

using Handled = httplib::Server::HandlerResponse;

constexpr std::string_view kCallPrefix = "/api/call/";

// Every event stream and running call holds one of these threads; a
// connection waiting for its next request head holds none (GatedServer).
constexpr std::size_t kThreads = 64;

bool hasBody(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding") ||
         (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

// What the library does on its own after a handler answered, and that we
// turn off per request: it compresses text bodies when the client accepts
// it (on loopback that only costs time; a large listing under brotli takes
// seconds) and cuts bodies to the Range it parsed (with a bogus 206 for an
// unsatisfiable range). It offers no setting for either, only the request
// fields it reads them from, and hands handlers a const view of them. The
// request is a non-const object of the library's connection loop, so
// changing it through a const_cast is well defined.
void keepLibraryFromRewritingAnswers(const httplib::Request& creq) {
  auto& req = const_cast<httplib::Request&>(creq);
  req.headers.erase("Accept-Encoding");
  req.ranges.clear();
}

Handled refuse(httplib::Response& res, bool body, int status, std::string_view message) {
  routes::text(res, status, message);
  // An unread body would be taken for the next request on this connection.
  if (body) res.set_header("Connection", "close");
  return Handled::Handled;
}

// A stranger gets one answer per connection.
void forbid(httplib::Response& res) {
  routes::text(res, 403, "forbidden");
  res.set_header("Connection", "close");
}

}  // namespace

struct Server::Impl {
  Impl(app::App& a, Options o) : app(a), options(std::move(o)), http(kThreads, options.headTimeout) {}

  enum class Credential { None, Query, Other };
  Credential credential(const httplib::Request& req) const;

  // Who may talk to us: this server's own Host and origin, and the token.
  // Answers what it refuses, and hands a token given in the address to the
  // page as a cookie; true when the request goes on to routing.
  bool admit(const httplib::Request& req, httplib::Response& res) const;
  // Where an admitted request goes: events, bound calls, images, assets.
  Handled route(const httplib::Request& req, httplib::Response& res);
  Handled routeCall(const httplib::Request& req, httplib::Response& res);
  Handled serve(const httplib::Request& req, httplib::Response& res);

  app::App& app;
  const Options options;
  SseHub hub;
  GatedServer http;
  std::atomic<int> port{0};

  std::mutex lifeMu;  // guards the lifecycle fields below
  bool started = false;
  bool stopped = false;
  std::thread listener;
  std::atomic<bool> listenerDone{false};

  std::mutex handlerMu;
  std::shared_ptr<const RequestHandler> imageHandler;  // guarded by handlerMu
};

Server::Impl::Credential Server::Impl::credential(const httplib::Request& req) const {
  // Any one valid credential will do; each comparison takes constant time.
  const std::string& token = options.token;
  if (req.has_param("token") && auth::tokenEquals(req.get_param_value("token"), token))
    return Credential::Query;
  std::string header(auth::kHeaderName);
  if (req.has_header(header) && auth::tokenEquals(req.get_header_value(header), token))
    return Credential::Other;
  std::vector<std::string> cookieHeaders;
  for (std::size_t i = 0, n = req.get_header_value_count("Cookie"); i < n; ++i) {
    cookieHeaders.push_back(req.get_header_value("Cookie", i));
  }
  for (const auto& value : auth::cookieValues(cookieHeaders, auth::kCookieName)) {
    if (auth::tokenEquals(value, token)) return Credential::Other;
  }
  return Credential::None;
}

bool Server::Impl::admit(const httplib::Request& req, httplib::Response& res) const {
  const int p = port.load();
  const std::string& label = options.pageLabel;
  const std::string host = req.get_header_value("Host");
  const Credential cred = credential(req);
  // The page's first load: the token in its address, typed in or opened by
  // the program.
  const bool handOff =
      cred == Credential::Query && req.path == "/" && (req.method == "GET" || req.method == "HEAD");
  // A page on another port may make the browser send what it holds for
  // this server: its Origin or Sec-Fetch-Site gives it away. The hand-off
  // is exempt from the latter: it carries the token itself, and arrives
  // cross-site when 127.0.0.1 passes it on to the page's own host.
  const bool stranger =
      !auth::hostAllowed(host, p, label) ||
      (req.has_header("Origin") && !auth::originAllowed(req.get_header_value("Origin"), p, label)) ||
      (!handOff && req.has_header("Sec-Fetch-Site") &&
       !auth::fetchSiteAllowed(req.get_header_value("Sec-Fetch-Site")));
  if (stranger || cred == Credential::None) {
    forbid(res);
    return false;
  }
  if (!handOff) return true;
  res.set_header("Cache-Control", "no-store");
  if (!label.empty() && !auth::isLabelHost(host, p, label)) {
    // A cookie set here would go to every port of 127.0.0.1: the token
    // moves on to the page's own host instead, and is set there alone.
    res.set_redirect("http://" + auth::labelHost(label, p) + "/?token=" + options.token, 302);
    return false;
  }
  // The page keeps the token as a cookie it cannot read (without a Domain,
  // for this host name only), and its address loses the token.
  res.set_header("Set-Cookie", auth::tokenCookie(options.token));
  res.set_redirect("/", 302);
  return false;
}

Handled Server::Impl::routeCall(const httplib::Request& req, httplib::Response& res) {
  const bool body = hasBody(req);
  if (req.method != "POST") {
    res.set_header("Allow", "POST");
    return refuse(res, body, 405, "method not allowed");
  }
  std::string_view method = std::string_view(req.path).substr(kCallPrefix.size());
  if (!app::isBoundMethod(method)) {
    // The bridge's own refusal text; an unknown method never runs.
    app::CallReply reply = app::callBound(app, method, "[]");
    res.status = 400;
    res.set_content(reply.body, "application/json");
    if (body) res.set_header("Connection", "close");
    return Handled::Handled;
  }
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
    routes::jsonError(res, 411, "the request needs a Content-Length");
    return Handled::Handled;
  }
  if (req.is_multipart_form_data()) {
    routes::jsonError(res, 400, "the request body must be a JSON array of arguments");
    res.set_header("Connection", "close");
    return Handled::Handled;
  }
  return Handled::Unhandled;  // on to the body reader and routes::boundCall
}

Handled Server::Impl::route(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  const bool body = hasBody(req);
  if (path == "/api/events") {
    if (req.method != "GET") {
      res.set_header("Allow", "GET");
      return refuse(res, body, 405, "method not allowed");
    }
    routes::eventStream(hub, res);
    return Handled::Handled;
  }
  if (path.starts_with(kCallPrefix)) return routeCall(req, res);
  if (path.starts_with("/api/")) return refuse(res, body, 404, "not found");

  std::shared_ptr<const RequestHandler> handler;
  {
    std::lock_guard lock(handlerMu);
    handler = imageHandler;
  }
  if (handler && *handler && routes::delegate(*handler, req, res)) {
    if (body) res.set_header("Connection", "close");
    return Handled::Handled;
  }
  if (req.method != "GET" && req.method != "HEAD") {
    res.set_header("Allow", "GET, HEAD");
    return refuse(res, body, 405, "method not allowed");
  }
  routes::asset(req, res);
  return Handled::Handled;
}

// Runs before the library reads a request body; only bound calls go on to
// the body reader.
Handled Server::Impl::serve(const httplib::Request& req, httplib::Response& res) {
  keepLibraryFromRewritingAnswers(req);
  res.set_header("X-Content-Type-Options", "nosniff");
  // The page's host name is a secret too (cookies ignore ports): no
  // request the page makes elsewhere carries it.
  res.set_header("Referrer-Policy", "no-referrer");
  if (!admit(req, res)) return Handled::Handled;
  return route(req, res);
}

Server::Server(app::App& app, Options options) : impl_(std::make_unique<Impl>(app, std::move(options))) {}

Server::~Server() {
  stop();
}

Result<int> Server::start() {
  Impl& m = *impl_;
  std::lock_guard lock(m.lifeMu);
  if (m.started || m.stopped) return fail("server: already started");
  if (!auth::validToken(m.options.token)) {
    return fail("server: the token must be letters, digits, '-', '.', '_' or '~' (and not empty)");
  }
  if (!m.options.pageLabel.empty() && !auth::validLabel(m.options.pageLabel)) {
    return fail("server: the page label must be lower-case letters, digits and '-'");
  }

  m.http.set_keep_alive_max_count(1000);
  m.http.set_tcp_nodelay(true);
  m.http.set_payload_max_length(routes::kMaxBodyBytes);
  // The library's default adds SO_REUSEPORT, which would let a second
  // process bind the same port and take half the connections.
  m.http.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
  });
  m.http.set_pre_routing_handler(
      [&m](const httplib::Request& req, httplib::Response& res) { return m.serve(req, res); });
  // The library refuses a Range header it cannot parse with a bare 416
  // before any handler runs. A malformed range is to be ignored, so such a
  // request is served here as if it had none (our own 416 always carries
  // Content-Range); every other error answer passes unchanged.
  m.http.set_error_handler(
      httplib::Server::HandlerWithResponse([&m](const httplib::Request& req, httplib::Response& res) {
        if (res.status != 416 || res.has_header("Content-Range") || !req.has_header("Range"))
          return Handled::Unhandled;
        res.status = -1;
        res.headers.clear();
        res.body.clear();
        auto& unparsed = const_cast<httplib::Request&>(req);  // see keepLibraryFromRewritingAnswers
        unparsed.headers.erase("Range");
        if (m.serve(req, res) == Handled::Unhandled) routes::text(res, 400, "bad request");
        if (res.status == -1) res.status = 200;
        return Handled::Handled;
      }));
  m.http.Post(R"(/api/call/.+)", [&m](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& content) {
    routes::boundCall(m.app, std::string_view(req.path).substr(kCallPrefix.size()), res, content);
  });
  m.http.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown exception";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        // The path only: the query may hold the token.
        log::linef("server: {} {}: {}", req.method, req.path, what);
        routes::text(res, 500, "internal server error");
      });

  int port = m.options.port;
  errno = 0;
  bool bound =
      port == 0 ? (port = m.http.bind_to_any_port("127.0.0.1")) > 0 : m.http.bind_to_port("127.0.0.1", port);
  if (!bound) {
    std::string prefix = "listen on 127.0.0.1:" + std::to_string(m.options.port);
    if (errno != 0) return fail(Error::wrap(prefix, Error::fromErrno(errno)));
    return fail(prefix + ": cannot bind");
  }
  m.port = port;
  m.http.widenBacklog();
  m.listener = std::thread([&m] {
    m.http.listen_after_bind();
    m.listenerDone = true;
  });
  // Until the loop runs, the library's stop() would not reach it.
  while (!m.http.is_running() && !m.listenerDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m.started = true;
  return port;
}

void Server::stop() {
  Impl& m = *impl_;
  std::lock_guard lock(m.lifeMu);
  if (m.stopped) return;
  m.stopped = true;
  // Streams first, ended properly while the server still runs (each holds a
  // thread the library waits for); a page that does not read gets no longer
  // than the bound below.
  m.hub.close();
  if (!m.started) return;
  m.hub.waitUntilEmpty(std::chrono::seconds(2));
  m.http.stop();
  m.listener.join();
}

int Server::port() const {
  return impl_->port.load();
}

std::string Server::pageUrl() const {
  return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + impl_->options.token;
}

std::size_t Server::waitingHeads() const {
  return impl_->http.waitingHeads();
}

EventHub& Server::events() {
  return impl_->hub;
}

void Server::setImageHandler(RequestHandler handler) {
  auto p = std::make_shared<const RequestHandler>(std::move(handler));
  std::lock_guard lock(impl_->handlerMu);
  impl_->imageHandler = std::move(p);
}

}  // namespace brivanto::server
