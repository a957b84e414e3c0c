// SPDX-License-Identifier: GPL-3.0-or-later
// A decoder helper for the tests alone, confined and served exactly like
// brivanto-decoder (sandbox::helperMain), whose jobs misbehave on request:
// the photograph's name says how.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/sandbox/serve.h"

namespace {

using brivanto::Result;
using brivanto::fail;
using brivanto::sandbox::JobAnswer;
using brivanto::sandbox::JobRequest;

// A JPEG's first bytes and the text after them.
JobAnswer answerWith(const std::string& text) {
  JobAnswer a;
  a.bytes = {0xFF, 0xD8, 0xFF};
  a.bytes.insert(a.bytes.end(), text.begin(), text.end());
  a.width = static_cast<std::int32_t>(::getpid());
  return a;
}

std::string limit(int resource) {
  rlimit r{};
  if (::getrlimit(resource, &r) != 0) return "?";
  return r.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(r.rlim_cur);
}

Result<JobAnswer> run(const JobRequest& request, int photo) {
  const std::string& what = request.name;
  if (what == "read") {
    // The photograph's bytes, read as a decoder reads them.
    std::string content;
    char buf[4096];
    for (std::int64_t at = 0;;) {
      const ssize_t n = ::pread(photo, buf, sizeof buf, at);
      if (n < 0) return fail(std::string("read: ") + std::strerror(errno));
      if (n == 0) break;
      content.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return answerWith(content);
  }
  if (what == "block") {
    // The "photograph" is a pipe the test holds open: this read never ends.
    char c;
    (void)::read(photo, &c, 1);
    return fail("unblocked");
  }
  if (what == "limits") {
    return answerWith("as=" + limit(RLIMIT_AS) + " cpu=" + limit(RLIMIT_CPU) + " nofile=" + limit(RLIMIT_NOFILE) +
                      " core=" + limit(RLIMIT_CORE));
  }
  if (what == "open") {
    const int fd = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return answerWith("opened");
    return fail(std::string("open: ") + std::strerror(errno));
  }
  if (what == "thread") {
    int value = 0;
    std::thread t([&value] { value = 42; });
    t.join();
    return answerWith(std::to_string(value));
  }
  if (what == "socket") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    return answerWith("socket " + std::to_string(fd));
  }
  if (what == "fork") {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    return answerWith("forked");
  }
  if (what == "exec") {
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    ::execv("/bin/true", argv);
    return answerWith("exec failed");
  }
  if (what == "write-elsewhere") {
    // A descriptor it was given is for reading only.
    const ssize_t n = ::write(photo, "x", 1);
    return answerWith("wrote " + std::to_string(n));
  }
  if (what == "abort") std::abort();
  if (what == "garbage") {
    (void)::write(brivanto::sandbox::kHelperSocket, "not an answer, not at all, no header here......", 48);
    return answerWith("after garbage");
  }
  if (what == "overflow") {
    // A fault only a sanitizer sees.
    volatile char* p = static_cast<char*>(std::malloc(8));
    p[8 + request.maxSide] = 1;
    std::free(const_cast<char*>(p));
    return answerWith("overflowed");
  }
  return fail("unknown test job " + what);
}

}  // namespace

int main() {
  return brivanto::sandbox::helperMain(run, {});
}
