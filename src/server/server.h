// SPDX-License-Identifier: GPL-3.0-or-later
// The loopback HTTP server that carries everything between page and
// backend: bound calls, events, the embedded page and (later) image URLs.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "app/app.h"
#include "server/event_hub.h"
#include "server/http_types.h"
#include "support/error.h"

namespace brivanto::server {

struct Options {
  Options(int port = 0, std::string token = {}, std::string pageLabel = {},
          std::chrono::milliseconds headTimeout = std::chrono::seconds(10))
      : port(port), token(std::move(token)), pageLabel(std::move(pageLabel)), headTimeout(headTimeout) {}

  int port = 0;       // 0: any free port
  std::string token;  // required on every request
  // When set, the page lives on a host name of its own, LABEL.localhost:PORT:
  // its cookie is set there alone, so no other port or instance ever
  // receives it, and an address on 127.0.0.1 with the token leads there.
  // Empty: the page stays on 127.0.0.1 (the desktop window, whose cookie
  // store is its own and whose resolver may not know *.localhost).
  std::string pageLabel;
  // How long a connection may take to send a request head, or to start the
  // next request when kept alive.
  std::chrono::milliseconds headTimeout;
};

class Server {
 public:
  Server(app::App& app, Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 and serves on background threads; returns the port.
  Result<int> start();
  // Ends the event streams, then stops listening. Safe to call twice.
  void stop();

  int port() const;
  // http://127.0.0.1:PORT/?token=T — the address a page is opened with.
  std::string pageUrl() const;
  // Connections still sending a request head (or idle between requests).
  std::size_t waitingHeads() const;
  EventHub& events();

  // The handler in front of the page assets (the image server): it sees
  // every authorised request that is not an /api/ one and may answer it;
  // what it passes on goes to the assets. Replaces any earlier handler.
  void setImageHandler(RequestHandler handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivanto::server
