// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/gated_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "server/connection_stream.h"

namespace brivanto::server {
namespace {

// How long a worker keeps a connection after an answer, waiting for the
// next request, before the gate takes it: well above a loopback round trip,
// short enough that idle connections hold no worker to speak of.
constexpr int kNextHeadWaitMs = 2;

void waitForNextHead(int sock) {
  pollfd p{sock, POLLIN, 0};
  while (::poll(&p, 1, kNextHeadWaitMs) < 0 && errno == EINTR) {
  }
}

void closeSocket(int sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace

// The library's pool, plus the gate: the gate hands connections whose head
// arrived to the pool, and ends before the pool does.
class GatedServer::Queue : public httplib::TaskQueue {
 public:
  Queue(GatedServer& server, std::size_t threads)
      : server_(server), pool_(threads), gate_(server.headLimit_, kGateCapacity, [this, &server](int sock) {
          pool_.enqueue([&server, sock] { server.serveConnection(sock); });
        }) {}

  void enqueue(std::function<void()> fn) override { pool_.enqueue(std::move(fn)); }
  void shutdown() override {
    gate_.stop();
    pool_.shutdown();
    std::lock_guard lock(server_.queueMu_);
    server_.queue_ = nullptr;  // the library deletes this queue next
  }
  HeaderGate& gate() { return gate_; }

 private:
  // Far above what a page opens, and well below the usual limit of 1024
  // descriptors a process gets, so a crowd of strangers cannot keep the
  // page's connections from being accepted: a newcomer's head arrives at
  // once, long before 256 more strangers make it the oldest.
  static constexpr std::size_t kGateCapacity = 256;
  GatedServer& server_;
  httplib::ThreadPool pool_;
  HeaderGate gate_;
};

GatedServer::GatedServer(std::size_t threads, std::chrono::milliseconds headLimit)
    : threads_(threads), headLimit_(headLimit) {
  new_task_queue = [this] {
    auto* q = new Queue(*this, threads_);
    std::lock_guard lock(queueMu_);
    queue_ = q;
    return q;
  };
}

GatedServer::~GatedServer() = default;

std::size_t GatedServer::waitingHeads() const {
  std::lock_guard lock(queueMu_);
  return queue_ ? queue_->gate().waiting() : 0;
}

void GatedServer::widenBacklog() {
  // Listening again on a listening socket only changes its backlog.
  ::listen(svr_sock_, SOMAXCONN);
}

// The listening loop hands every accepted connection here, on a worker.
bool GatedServer::process_and_close_socket(socket_t sock) {
  serveConnection(sock);
  return true;
}

void GatedServer::toGate(int sock) {
  std::lock_guard lock(queueMu_);
  if (queue_) {
    queue_->gate().wait(sock);
  } else {
    closeSocket(sock);
  }
}

void GatedServer::serveConnection(int sock) {
  ConnectionStream stream(
      sock, std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
      std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
  ServingOnThisThread serving(stream);
  for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
    if (svr_sock_ == INVALID_SOCKET) break;  // stopping
    if (!stream.buffered()) {
      // A kept-alive client mostly sends its next request within a round
      // trip of our answer: waiting that long here saves handing the
      // connection to the gate and back, two thread switches a request.
      if (served > 0) waitForNextHead(sock);
      HeadState state = peekHead(sock);
      if (state == HeadState::Closed) break;
      if (state == HeadState::Partial) {
        toGate(sock);
        return;
      }
    }
    bool closed = false;
    bool last = served + 1 == keep_alive_max_count_;
    if (!process_request(stream, last, closed, nullptr) || closed) break;
  }
  closeSocket(sock);
}

}  // namespace brivanto::server
