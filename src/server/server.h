// The loopback HTTP server that carries everything between page and
// backend: bound calls, events, the embedded page and (later) image URLs.
#pragma once

#include <memory>
#include <string>

#include "app/app.h"
#include "server/event_hub.h"
#include "server/http_types.h"
#include "support/error.h"

namespace brivanto::server {

struct Options {
  int port = 0;       // 0: any free port
  std::string token;  // required on every request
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
