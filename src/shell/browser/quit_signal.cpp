// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/browser/quit_signal.h"

#include "shell/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace brivanto::shell::browser {

namespace {

std::atomic<int> writeFd{-1};
struct sigaction previousInt, previousTerm;

void onSignal(int signo) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(signo);
  int fd = writeFd.load();
  if (fd >= 0) [[maybe_unused]]
    auto n = ::write(fd, &b, 1);
  errno = saved;
}

}  // namespace

QuitSignal::QuitSignal() {
  if (::pipe2(fds_, O_CLOEXEC) != 0) {
    setupError_ = Error::wrap("quit signal", Error::fromErrno(errno));
    unblockQuitSignals();
    return;
  }
  // Only the first waiter's bytes matter; a full pipe just drops more.
  ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
  writeFd.store(fds_[1]);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &sa, &previousInt) != 0 || ::sigaction(SIGTERM, &sa, &previousTerm) != 0) {
    setupError_ = Error::wrap("quit signal", Error::fromErrno(errno));
    unblockQuitSignals();
    return;
  }
  installed_ = true;
  // main blocks them until a handler is there; one that came meanwhile is
  // delivered now.
  unblockQuitSignals();
}

QuitSignal::~QuitSignal() {
  if (installed_) {
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
  }
  writeFd.store(-1);
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

Result<void> QuitSignal::ready() const {
  if (setupError_) return fail(*setupError_);
  return {};
}

int QuitSignal::wait() {
  unsigned char b = 0;
  for (;;) {
    ssize_t n = ::read(fds_[0], &b, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return 0;  // the pipe broke: treat as a request to quit
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGINT, &dfl, nullptr);
  ::sigaction(SIGTERM, &dfl, nullptr);
  return b;
}

}  // namespace brivanto::shell::browser
