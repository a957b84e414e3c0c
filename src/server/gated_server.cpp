// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/gated_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace brivanto::server {
namespace {

// Waits up to `timeout` for `events` on `sock`.
bool ready(int sock, short events, std::chrono::microseconds timeout) {
  pollfd p{sock, events, 0};
  int ms = static_cast<int>((timeout.count() + 999) / 1000);
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

void describe(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  ip = text;
}

// What the library's own socket stream does (buffered reads, a time limit
// on every read and write), kept for the whole connection so bytes read
// ahead belong to the next request on it.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, std::chrono::microseconds readTimeout, std::chrono::microseconds writeTimeout)
      : sock_(sock), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

  bool is_readable() const override { return ready(sock_, POLLIN, readTimeout_); }
  bool is_writable() const override { return ready(sock_, POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (offset_ < filled_) {
      std::size_t n = std::min(size, filled_ - offset_);
      std::memcpy(ptr, buf_.data() + offset_, n);
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!is_readable()) return -1;
    if (size >= buf_.size()) return receive(ptr, size);
    offset_ = filled_ = 0;
    ssize_t n = receive(buf_.data(), buf_.size());
    if (n <= 0) return n;
    filled_ = static_cast<std::size_t>(n);
    std::size_t give = std::min(size, filled_);
    std::memcpy(ptr, buf_.data(), give);
    offset_ = give;
    return static_cast<ssize_t>(give);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) describe(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) describe(addr, ip, port);
  }
  socket_t socket() const override { return sock_; }

  bool buffered() const { return offset_ < filled_; }

 private:
  ssize_t receive(char* ptr, std::size_t size) {
    ssize_t n;
    do {
      n = ::recv(sock_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  int sock_;
  std::chrono::microseconds readTimeout_, writeTimeout_;
  std::array<char, 4096> buf_{};
  std::size_t offset_ = 0, filled_ = 0;
};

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
  for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
    if (svr_sock_ == INVALID_SOCKET) break;  // stopping
    if (!stream.buffered()) {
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
