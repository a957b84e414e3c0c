// SPDX-License-Identifier: GPL-3.0-or-later
// Connections whose request head has not fully arrived wait here, off the
// worker threads: one thread watches all of them and hands a connection on
// once its head is complete, or closes it when its time is up. A client that
// sends its headers a byte at a time then costs a file descriptor, never a
// thread the page needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace brivanto::server {

enum class HeadState {
  Complete,  // a whole request head (or more than a head may hold) is waiting
  Partial,   // some or none of it yet
  Closed,    // the peer closed or the socket failed
};

// Looks at what waits on `fd` without consuming it.
HeadState peekHead(int fd);

class HeaderGate {
 public:
  // `ready` runs on the gate's thread with a connection whose head is
  // complete; it must not block (it queues the connection for a worker).
  using Ready = std::function<void(int fd)>;

  // A connection waits at most `limit`; at most `capacity` wait at once (the
  // one that waited longest makes room for a newcomer).
  HeaderGate(std::chrono::milliseconds limit, std::size_t capacity, Ready ready);
  ~HeaderGate();
  HeaderGate(const HeaderGate&) = delete;
  HeaderGate& operator=(const HeaderGate&) = delete;

  // Takes ownership of `fd`.
  void wait(int fd);
  // Closes every waiting connection and ends the thread; connections given
  // to wait() afterwards are closed at once. Safe to call twice.
  void stop();

  std::size_t waiting() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivanto::server
