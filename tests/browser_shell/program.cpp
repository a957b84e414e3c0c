// SPDX-License-Identifier: GPL-3.0-or-later
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>

// environ is passed to posix_spawn, so the child inherits the variables the constructor sets.
extern char** environ;

namespace brivanto::testing {

// setenv changes this test process's own environment, so the values also stay in place for later
// tests in the same process.
Program::Program(const std::string& home) {
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("BRIVANTO_TOKEN", kProgramToken, 1);

  int out[2];
  // The pipe is O_CLOEXEC so the read end does not leak into the child, and adddup2 puts a copy of
  // the write end on the child's stdout.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string errLog = home + "/stderr.log";
  posix_spawn_file_actions_addopen(&actions, 2, errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const char* argv[] = {BRIVANTO_BINARY, "--browser", "--no-open", nullptr};
  const int rc = ::posix_spawn(&pid_, BRIVANTO_BINARY, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The write end was closed just above, so a child that dies before printing makes read return 0
  // instead of blocking.
  if (rc != 0) {
    pid_ = -1;
    ::close(out[0]);
    return;
  }
  // "Brivanto: http://127.0.0.1:PORT/?token=..."
  std::string line;
  // Reading stops at the newline or at end of file. With no line, port_ stays 0 and started() is
  // false.
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const std::string prefix = "Brivanto: http://127.0.0.1:";
  if (line.starts_with(prefix)) port_ = std::atoi(line.c_str() + prefix.size());
}

// After quit() pid_ is -1, so this runs only for a program that was never quit.
Program::~Program() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// A new client is built for each request, so each call and get uses its own connection.
httplib::Client Program::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(std::chrono::seconds(10));
  c.set_read_timeout(std::chrono::seconds(10));
  c.set_write_timeout(std::chrono::seconds(10));
  return c;
}

httplib::Result Program::call(const std::string& method, const std::string& jsonArgs) const {
  return client().Post("/api/call/" + method, auth(), jsonArgs, "application/json");
}

httplib::Result Program::get(const std::string& target) const {
  return client().Get(target, auth());
}

Ended Program::quit() {
  Ended ended;
  if (pid_ <= 0) return ended;
  ::kill(pid_, SIGTERM);
  // The pidfd becomes readable when the process exits. If pidfd_open fails, gone stays true and
  // wait4 blocks with no deadline.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  bool gone = true;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    gone = ::poll(&p, 1, 10'000) == 1;
    ::close(pidfd);
  }
  if (!gone) ::kill(pid_, SIGKILL);
  rusage usage{};
  int status = 0;
  // ru_maxrss is in kilobytes on Linux.
  if (::wait4(pid_, &status, 0, &usage) == pid_) {
    ended.exited = gone;
    ended.status = status;
    ended.peakResidentKiB = usage.ru_maxrss;
  }
  pid_ = -1;
  return ended;
}

// Each byte is escaped on its own, for example "/a Ё" becomes "/a%20%D0%81".
std::string urlPath(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace brivanto::testing
