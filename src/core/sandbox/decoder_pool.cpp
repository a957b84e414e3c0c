// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sandbox/decoder_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/sandbox/serve.h"
#include "core/sandbox/wire.h"
#include "support/fs.h"
#include "support/log.h"

namespace brivanto::sandbox {

struct DecoderPool::Helper {
  pid_t pid = -1;
  fs::Fd pidfd;   // signals go here: never to a recycled pid
  fs::Fd socket;  // the program's end, close-on-exec
};

namespace {

using Helper = DecoderPool::Helper;

// The system calls themselves: Debian 12's <sys/pidfd.h> declares them
// without C linkage.
int openPidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
void killThrough(int pidfd) {
  ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

// How long a helper that closed its socket may take to finish exiting
// (writing a report) before it is killed.
constexpr int kExitGraceMs = 2000;

std::string describe(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    return "killed by signal " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : "");
  }
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

// Waits for the helper to end (killing it first when `kill`, or when it
// does not end within the grace time) and reaps it.
int reap(Helper& h, bool kill) {
  if (kill) killThrough(h.pidfd.get());
  pollfd pfd{h.pidfd.get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&pfd, 1, kill ? -1 : kExitGraceMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) killThrough(h.pidfd.get());
  int status = 0;
  while (::waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {
  }
#ifdef BRIVANTO_SANITIZED
  // A sanitizer found a fault in the helper's decoding: that is a fault of
  // this program, not a hostile picture, and must not pass as one image's
  // failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kSanitizerReportStatus) {
    log::linef("decoder helper {} ended with a sanitizer report (above)", h.pid);
    std::abort();
  }
#endif
  return status;
}

Result<std::unique_ptr<Helper>> spawn(const std::string& path) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return fail(Error::wrap("start decoder helper: socketpair", Error::fromErrno(errno)));
  fs::Fd mine(ends[0]), theirs(ends[1]);
  if (theirs.get() <= kHelperSocket) {
    // Kept clear of the numbers the spawn rearranges.
    fs::Fd moved(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kHelperSocket + 1));
    if (moved.get() < 0) return fail(Error::wrap("start decoder helper: fcntl", Error::fromErrno(errno)));
    theirs = std::move(moved);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  // Standard input and output lead nowhere; standard error is shared, for
  // the helper's reports. Nothing else crosses over.
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), kHelperSocket);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, kHelperSocket + 1);
  // The program blocks its quit signals in every thread; a helper starts
  // with none blocked, in a process group of its own, so a Ctrl+C in the
  // terminal reaches the program, which then closes the helpers' sockets.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  ::posix_spawnattr_setpgroup(&attr, 0);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  // Nothing of the program's environment reaches a decoder but its time
  // zone, which LibRaw reads capture times in, as the program would.
  const char* zone = std::getenv("TZ");
  std::string tz = zone ? std::string("TZ=") + zone : std::string();
  char* envp[] = {zone ? tz.data() : nullptr, nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(Error::wrap("start decoder helper " + path, Error::fromErrno(rc)));

  auto h = std::make_unique<Helper>();
  h->pid = pid;
  h->socket = std::move(mine);
  const int pidfd = openPidfd(pid);
  if (pidfd < 0) {
    const int err = errno;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return fail(Error::wrap("start decoder helper: pidfd_open", Error::fromErrno(err)));
  }
  h->pidfd = fs::Fd(pidfd);
  return h;
}

// True when the helper wrote more than its answer: it is out of step.
// (A retiring helper's end of file is no byte.)
bool hasMore(int socket) {
  char c;
  return ::recv(socket, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

}  // namespace

DecoderPool::DecoderPool(std::string helperPath, std::size_t size)
    : helperPath_(std::move(helperPath)), size_(size == 0 ? 1 : size), busy_(size_) {}

DecoderPool::~DecoderPool() {
  std::lock_guard lock(mu_);
  for (auto& h : idle_) {
    // Closing the socket ends an idle helper by itself; kill in case it does not.
    h->socket = fs::Fd();
    reap(*h, true);
  }
}

Result<std::unique_ptr<Helper>> DecoderPool::take() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      auto h = std::move(idle_.back());
      idle_.pop_back();
      return h;
    }
    ++alive_;  // every other helper is busy with a job holding a slot: room for one
  }
  auto h = spawn(helperPath_);
  if (!h) {
    std::lock_guard lock(mu_);
    --alive_;
  }
  return h;
}

int DecoderPool::discard(std::unique_ptr<Helper> helper, bool kill) {
  const int status = reap(*helper, kill);
  std::lock_guard lock(mu_);
  --alive_;
  return status;
}

void DecoderPool::giveBack(std::unique_ptr<Helper> helper) {
  std::lock_guard lock(mu_);
  idle_.push_back(std::move(helper));
}

Result<void> DecoderPool::warmUp(std::size_t count) {
  while (busy_.tryAcquire()) {
    SemaphoreGuard slot(busy_);
    {
      std::lock_guard lock(mu_);
      if (idle_.size() >= count || alive_ >= size_) return {};
      ++alive_;
    }
    auto h = spawn(helperPath_);
    if (!h) {
      std::lock_guard lock(mu_);
      --alive_;
      return fail(h.error());
    }
    giveBack(std::move(*h));
  }
  return {};
}

Result<JobAnswer> DecoderPool::run(const Context& ctx, const JobRequest& request, int photo,
                                   std::chrono::milliseconds timeout) {
  if (auto r = busy_.acquire(ctx); !r) return fail(r.error());
  SemaphoreGuard slot(busy_);

  // An idle helper may have died since its last job (the system ran out of
  // memory, say): its socket refuses the request, and a fresh one gets it.
  std::unique_ptr<Helper> helper;
  for (int attempt = 0; !helper; ++attempt) {
    auto h = take();
    if (!h) return fail(h.error());
    if (auto sent = sendRequest((*h)->socket.get(), request, photo); !sent) {
      discard(std::move(*h), true);
      if (attempt > 0) return fail(sent.error());
      continue;
    }
    helper = std::move(*h);
  }
  if (observer_) observer_(helper->pid);

  // A cancelled job kills its helper, which ends the wait below at once.
  std::atomic<bool> cancelled = false;
  const int pidfd = helper->pidfd.get();
  const Context::CallbackId watch = ctx.onDone([&cancelled, pidfd] {
    cancelled = true;
    killThrough(pidfd);
  });
  Received got = receiveAnswer(helper->socket.get(), std::chrono::steady_clock::now() + timeout);
  ctx.removeOnDone(watch);

  if (got.fault == WireFault::None && !hasMore(helper->socket.get())) {
    if (got.reply.retiring) {
      discard(std::move(helper), false);
    } else {
      giveBack(std::move(helper));
    }
    return std::move(got.reply.answer);
  }
  if (got.fault == WireFault::None) {
    got.fault = WireFault::Malformed;
    got.detail = "bytes after the answer";
  }
  // A helper that closed its socket is ending: its own status says why.
  const int status = discard(std::move(helper), got.fault != WireFault::Closed || cancelled);
  if (cancelled || ctx.done()) return fail(ctx.err().value_or(ErrCanceled));
  switch (got.fault) {
    case WireFault::TimedOut:
      return fail(fmt::format("decoder helper gave no answer within {:g} s", timeout.count() / 1000.0));
    case WireFault::Closed:
      return fail("decoder helper " + describe(status));
    case WireFault::Malformed:
      return fail("decoder helper sent a malformed answer: " + got.detail);
    default:
      return fail("decoder helper: " + got.detail);
  }
}

std::string decoderHelperPath() {
  constexpr const char* kInstalled = "../lib/brivanto/brivanto-decoder";
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("/usr/bin/brivanto");
  dir.resize(dir.rfind('/') + 1);
  for (const char* rest : {kInstalled, "brivanto-decoder"}) {
    const std::string candidate = dir + rest;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return dir + kInstalled;
}

}  // namespace brivanto::sandbox
