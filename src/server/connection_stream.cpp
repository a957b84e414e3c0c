// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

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

// What the sink is handed in place of the range's bytes; only its address
// is looked at.
constexpr char kRangeMarker = 0;

// sendfile has no MSG_NOSIGNAL: a client that went away would raise
// SIGPIPE, which ends the process unless ignored. The signal is held back
// on this thread while sending, and one that the send raised is taken.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalHeld() {
    if (raised_ && !pendingBefore_) {
      const timespec zero{};
      while (::sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
  void raised() { raised_ = true; }

 private:
  sigset_t pipe_{}, old_{};
  bool pendingBefore_ = false;
  bool raised_ = false;
};

thread_local ConnectionStream* servingStream = nullptr;

// Where no connection stream serves the request: the range in pieces.
bool copyFileRange(httplib::DataSink& sink, int fd, std::uint64_t offset, std::uint64_t length) {
  std::array<char, 64 * 1024> buf;
  while (length > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buf.size()));
    ssize_t n = ::pread(fd, buf.data(), want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the file shrank or failed
    if (!sink.write(buf.data(), static_cast<std::size_t>(n))) return false;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

ConnectionStream::ConnectionStream(int sock, std::chrono::microseconds readTimeout,
                                   std::chrono::microseconds writeTimeout)
    : sock_(sock), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

bool ConnectionStream::is_readable() const {
  return ready(sock_, POLLIN, readTimeout_);
}

bool ConnectionStream::is_writable() const {
  return ready(sock_, POLLOUT, writeTimeout_);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (offset_ < filled_) {
    std::size_t n = std::min(size, filled_ - offset_);
    std::memcpy(ptr, buf_.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }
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

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (ptr == &kRangeMarker && pending_.fd >= 0) {
    // All of it or nothing: the library would go on from an address past
    // the marker.
    PendingRange range = pending_;
    pending_ = {};
    if (size != range.length || !sendFile(range.fd, range.offset, range.length)) return -1;
    return static_cast<ssize_t>(size);
  }
  // Straight away when the socket has room (it mostly has): the wait for
  // room, and its time limit, only when it has none.
  for (;;) {
    ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || !is_writable()) return -1;
  }
}

bool ConnectionStream::sendFile(int fd, std::uint64_t offset, std::uint64_t length) {
  // The server ignores SIGPIPE (the HTTP library does so when it starts);
  // anywhere else the signal is held back while sending.
  if (!pipeSignalIgnored_) {
    struct sigaction action {};
    pipeSignalIgnored_ = ::sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
  }
  std::optional<PipeSignalHeld> held;
  if (!*pipeSignalIgnored_) held.emplace();
  auto at = static_cast<off_t>(offset);
  while (length > 0) {
    ssize_t n = ::sendfile(sock_, fd, &at, static_cast<std::size_t>(length));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full socket: wait for room, within the write limit, then go on.
      if (errno == EAGAIN && is_writable()) continue;
      if (errno == EPIPE && held) held->raised();
      return false;
    }
    if (n == 0) return false;  // the file ended before the length announced
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

bool ConnectionStream::writeFileRange(httplib::DataSink& sink, int fd, std::uint64_t offset,
                                      std::uint64_t length) {
  if (length == 0) return true;
  pending_ = {fd, offset, length};
  const bool sent = sink.write(&kRangeMarker, static_cast<std::size_t>(length));
  pending_ = {};
  return sent;
}

// Asked for every request; the ends of a connection never change, so the
// first answer serves them all. `query` is getpeername or getsockname.
namespace {
template <typename Address>
void cachedAddress(std::optional<Address>& slot, int sock, int (*query)(int, sockaddr*, socklen_t*),
                   std::string& ip, int& port) {
  if (!slot) {
    Address a;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (query(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) describe(addr, a.ip, a.port);
    slot = std::move(a);
  }
  ip = slot->ip;
  port = slot->port;
}
}  // namespace

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  cachedAddress(remote_, sock_, ::getpeername, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  cachedAddress(local_, sock_, ::getsockname, ip, port);
}

ssize_t ConnectionStream::receive(char* ptr, std::size_t size) {
  // As write: the wait and its limit only when nothing is there yet.
  for (;;) {
    ssize_t n = ::recv(sock_, ptr, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || !is_readable()) return -1;
  }
}

ConnectionStream* currentConnectionStream() {
  return servingStream;
}

ServingOnThisThread::ServingOnThisThread(ConnectionStream& stream) : previous_(servingStream) {
  servingStream = &stream;
}

ServingOnThisThread::~ServingOnThisThread() {
  servingStream = previous_;
}

bool writeFileRange(httplib::DataSink& sink, int fd, std::uint64_t offset, std::uint64_t length) {
  if (ConnectionStream* stream = servingStream) return stream->writeFileRange(sink, fd, offset, length);
  return copyFileRange(sink, fd, offset, length);
}

}  // namespace brivanto::server
