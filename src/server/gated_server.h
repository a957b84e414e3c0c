// SPDX-License-Identifier: GPL-3.0-or-later
// cpp-httplib's server with its connection loop replaced: a worker thread
// takes a connection only once a whole request head is waiting on it.
// Connections still sending their head, and idle keep-alive connections,
// wait at a HeaderGate instead of holding one of the workers, so slow or
// idle clients cannot starve the page of threads.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>

#include "server/header_gate.h"

namespace brivanto::server {

class GatedServer : public httplib::Server {
 public:
  // `threads` workers; a connection may take `headLimit` to send a request
  // head (or to start the next one on a kept-alive connection).
  GatedServer(std::size_t threads, std::chrono::milliseconds headLimit);
  ~GatedServer() override;

  // Connections waiting for their head right now.
  std::size_t waitingHeads() const;

  // After binding: lets connections queue up to the system's limit before
  // they are accepted (the library asks for 5; under a burst of strangers
  // the page's connection would wait for the client's SYN retry, a second).
  void widenBacklog();

 private:
  class Queue;
  bool process_and_close_socket(socket_t sock) override;
  // Serves requests on `sock` while whole heads are waiting; hands it to the
  // gate when the next head has yet to arrive.
  void serveConnection(int sock);
  void toGate(int sock);

  const std::size_t threads_;
  const std::chrono::milliseconds headLimit_;
  mutable std::mutex queueMu_;
  Queue* queue_ = nullptr;  // guarded by queueMu_; exists while the server listens
};

}  // namespace brivanto::server
