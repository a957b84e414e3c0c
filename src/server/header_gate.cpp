// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/header_gate.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace brivanto::server {
namespace {

// More than the HTTP library accepts in a request line and headers it cares
// about; a head that fills this is handed on for the library to refuse.
constexpr std::size_t kPeekBytes = 16 * 1024;

using Clock = std::chrono::steady_clock;

void closeConnection(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// Best effort: the client learns why, if its buffer has room.
void timeOut(int fd) {
  static constexpr std::string_view answer =
      "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  (void)::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  closeConnection(fd);
}

}  // namespace

HeadState peekHead(int fd) {
  char buf[kPeekBytes];
  ssize_t n;
  do {
    n = ::recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return HeadState::Closed;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? HeadState::Partial : HeadState::Closed;
  std::string_view seen(buf, static_cast<std::size_t>(n));
  if (seen.size() == sizeof buf) return HeadState::Complete;
  return seen.find("\r\n\r\n") != std::string_view::npos || seen.find("\n\n") != std::string_view::npos
             ? HeadState::Complete
             : HeadState::Partial;
}

struct HeaderGate::Impl {
  Impl(std::chrono::milliseconds l, std::size_t c, Ready r) : limit(l), capacity(c), ready(std::move(r)) {}

  void loop();
  // Removes `fd` from the watch list; false when it was not there.
  bool take(int fd);
  void expire(Clock::time_point now);

  const std::chrono::milliseconds limit;
  const std::size_t capacity;
  const Ready ready;
  int epoll = -1;
  int wake = -1;  // eventfd: ends the loop
  std::thread thread;

  mutable std::mutex mu;
  std::unordered_map<int, Clock::time_point> deadlines;  // guarded by mu
  bool stopped = false;                                  // guarded by mu
};

bool HeaderGate::Impl::take(int fd) {
  std::lock_guard lock(mu);
  if (deadlines.erase(fd) == 0) return false;
  ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
  return true;
}

void HeaderGate::Impl::expire(Clock::time_point now) {
  std::vector<int> late;
  {
    std::lock_guard lock(mu);
    for (const auto& [fd, deadline] : deadlines) {
      if (deadline <= now) late.push_back(fd);
    }
  }
  for (int fd : late) {
    if (take(fd)) timeOut(fd);
  }
}

void HeaderGate::Impl::loop() {
  epoll_event events[64];
  for (;;) {
    // Every connection gets the same limit, so a newcomer never has the
    // nearest deadline: waiting until the nearest one is enough.
    int timeoutMs = static_cast<int>(limit.count());
    {
      std::lock_guard lock(mu);
      if (stopped) return;
      auto now = Clock::now();
      for (const auto& [fd, deadline] : deadlines) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        timeoutMs = std::max(0, std::min<int>(timeoutMs, static_cast<int>(left)));
      }
    }
    int n = ::epoll_wait(epoll, events, 64, timeoutMs);
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == wake) continue;
      HeadState state = peekHead(fd);
      if (state == HeadState::Partial) continue;
      if (!take(fd)) continue;
      if (state == HeadState::Complete) {
        ready(fd);
      } else {
        closeConnection(fd);
      }
    }
    expire(Clock::now());
  }
}

HeaderGate::HeaderGate(std::chrono::milliseconds limit, std::size_t capacity, Ready ready)
    : impl_(std::make_unique<Impl>(limit, capacity, std::move(ready))) {
  Impl& m = *impl_;
  m.epoll = ::epoll_create1(EPOLL_CLOEXEC);
  m.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = m.wake;
  ::epoll_ctl(m.epoll, EPOLL_CTL_ADD, m.wake, &ev);
  m.thread = std::thread([&m] { m.loop(); });
}

HeaderGate::~HeaderGate() {
  stop();
  ::close(impl_->epoll);
  ::close(impl_->wake);
}

void HeaderGate::wait(int fd) {
  Impl& m = *impl_;
  int evicted = -1;
  {
    std::lock_guard lock(m.mu);
    if (!m.stopped) {
      if (m.deadlines.size() >= m.capacity) {
        auto oldest = m.deadlines.begin();
        for (auto it = m.deadlines.begin(); it != m.deadlines.end(); ++it) {
          if (it->second < oldest->second) oldest = it;
        }
        evicted = oldest->first;
        ::epoll_ctl(m.epoll, EPOLL_CTL_DEL, evicted, nullptr);
        m.deadlines.erase(oldest);
      }
      // Edge-triggered: a head that stays partial must not wake the thread
      // again until more of it arrives. Adding reports data already there.
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
      ev.data.fd = fd;
      m.deadlines.emplace(fd, Clock::now() + m.limit);
      if (::epoll_ctl(m.epoll, EPOLL_CTL_ADD, fd, &ev) == 0)
        fd = -1;
      else
        m.deadlines.erase(fd);
    }
  }
  if (evicted >= 0) timeOut(evicted);
  if (fd >= 0) closeConnection(fd);
}

void HeaderGate::stop() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mu);
    if (m.stopped) return;
    m.stopped = true;
  }
  std::uint64_t one = 1;
  (void)::write(m.wake, &one, sizeof one);
  if (m.thread.joinable()) m.thread.join();
  std::lock_guard lock(m.mu);
  for (const auto& [fd, deadline] : m.deadlines) {
    ::epoll_ctl(m.epoll, EPOLL_CTL_DEL, fd, nullptr);
    closeConnection(fd);
  }
  m.deadlines.clear();
}

std::size_t HeaderGate::waiting() const {
  std::lock_guard lock(impl_->mu);
  return impl_->deadlines.size();
}

}  // namespace brivanto::server
