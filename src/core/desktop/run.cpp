// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include "core/desktop/reveal.h"
#include "support/quote.h"

extern char** environ;

namespace brivanto::desktop {
namespace {

// How often the child's exit is checked while its output stays open, and
// how long output is still collected after it exited: a program it started
// in the background (a file manager) may keep the pipe open for good.
constexpr int kTickMs = 10;
constexpr auto kDrainAfterExit = std::chrono::milliseconds(200);
// Enough for any message; more is read and dropped so the child never blocks.
constexpr std::size_t kMaxOutput = 1 << 20;

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  bool open(int flags) {
    if (::pipe(fd) != 0) return false;
    for (int f : fd) {
      ::fcntl(f, F_SETFD, FD_CLOEXEC);
      if (flags & O_NONBLOCK) ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) | O_NONBLOCK);
    }
    return true;
  }
  void closeEnd(int i) {
    ::close(fd[i]);
    fd[i] = -1;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

std::string exitFailure(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string name = ::strsignal(WTERMSIG(status));
    if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return "signal: " + name;
  }
  return fmt::format("wait status {}", status);
}

Error failed(const std::string& name, const Error& failure, const std::string& output) {
  if (output.empty()) return Error::wrap(name, failure);
  return Error::withCause(fmt::format("{}: {}: {}", name, failure.message(), output), failure);
}

}  // namespace

Result<void> run(const Context& ctx, const std::string& name, const std::vector<std::string>& args) {
  if (auto reason = ctx.err()) return fail(Error::wrap(name, *reason));

  Pipe out, wake;
  if (!out.open(0) || !wake.open(O_NONBLOCK)) return fail(Error::wrap(name, Error::fromErrno(errno)));

  SpawnSetup setup;
  // Standard output and standard error share one pipe, so the text keeps
  // the order the program wrote it in; no standard input.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&setup.actions, out.fd[1], 2);
  // Nothing else of ours reaches the child: the server's connection sockets
  // are not all close-on-exec, and a file manager could outlive the app.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // Its own process group, so a cancel also ends what it started; default
  // signal handling, whatever this process has set up.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, name.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) {
    if (rc == ENOENT) {
      return fail(
          Error::wrap(name, Error(fmt::format("exec: {}: executable file not found in $PATH", quote(name)))));
    }
    return fail(Error::wrap(name, Error::wrap(fmt::format("fork/exec {}", name), Error::fromErrno(rc))));
  }
  out.closeEnd(1);

  // The context's end reaches the loop below through the wake pipe; only
  // the loop kills, and only a child it has not reaped yet.
  int wakeFd = wake.fd[1];
  Context::CallbackId watch = ctx.onDone([wakeFd] {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &b, 1);
  });

  std::string output;
  bool eof = false, exited = false, killed = false;
  int status = 0;
  int waitErrno = 0;
  std::chrono::steady_clock::time_point exitedAt;
  for (;;) {
    if (!exited) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) {
        if (r < 0) waitErrno = errno;
        exited = true;
        exitedAt = std::chrono::steady_clock::now();
      }
    }
    if (exited && (eof || std::chrono::steady_clock::now() - exitedAt > kDrainAfterExit)) break;

    pollfd fds[2];
    int n = 0;
    int outIndex = -1, wakeIndex = -1;
    if (!eof) {
      outIndex = n;
      fds[n++] = {out.fd[0], POLLIN, 0};
    }
    if (!killed && !exited) {
      wakeIndex = n;
      fds[n++] = {wake.fd[0], POLLIN, 0};
    }
    int ready = ::poll(fds, static_cast<nfds_t>(n), kTickMs);
    if (ready <= 0) continue;
    if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      ssize_t got = ::read(out.fd[0], buf, sizeof buf);
      if (got > 0) {
        if (output.size() < kMaxOutput)
          output.append(buf, std::min<std::size_t>(got, kMaxOutput - output.size()));
      } else if (got == 0 || errno != EINTR) {
        eof = true;
      }
    }
    if (wakeIndex >= 0 && (fds[wakeIndex].revents & POLLIN)) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      killed = true;
    }
  }
  ctx.removeOnDone(watch);

  if (waitErrno != 0) return fail(failed(name, Error::wrap("wait", Error::fromErrno(waitErrno)), output));
  bool success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (success) return {};
  return fail(failed(name, Error(exitFailure(status)), output));
}

}  // namespace brivanto::desktop
