// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sandbox/serve.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "core/sandbox/wire.h"

namespace brivanto::sandbox {
namespace {

// Processor time of the whole process, every thread included, in seconds. When the clock cannot be
// read it counts as 0, so a failed read never makes the helper retire.
double cpuSeconds() {
  timespec ts{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reports go to standard error, the one output besides the socket that the filter lets the helper
// write to.
void report(const char* what, const Error& e) {
  std::fprintf(stderr, "brivanto-decoder: %s: %s\n", what, e.message().c_str());
}

}  // namespace

int helperMain(const JobRunner& run, const std::function<void()>& prepare, const Limits& limits,
               int retireAfterCpuSeconds) {
  // Whatever the program's libraries left open without close-on-exec stays
  // out of reach.
  ::syscall(SYS_close_range, kHelperSocket + 1, ~0u, 0);
  if (prepare) prepare();
  if (auto r = confine(kHelperSocket, limits); !r) {
    report("confine", r.error());
    return 1;
  }
  for (;;) {
    auto next = receiveRequest(kHelperSocket);
    if (!next) {
      report("request", next.error());
      return 1;
    }
    // An empty request means the program closed the socket between requests: the normal end, with
    // status 0.
    if (!*next) return 0;
    bool retiring = false;
    // Starts as a failure, so every path through the catch blocks below still leaves an error
    // answer to send.
    Result<JobAnswer> answer = fail("decode failed");
    try {
      answer = run((*next)->request, (*next)->photo.get());
    } catch (const std::bad_alloc&) {
      // The heap may be left in any state by a library that threw halfway.
      answer = fail("out of memory");
      retiring = true;
    } catch (...) {
      answer = fail("decode failed: unexpected exception");
      retiring = true;
    }
    (*next)->photo = fs::Fd();
    // With the default of 300, a helper that has used 300.2 s answers this job with the retiring
    // flag and then exits 0. The pool reaps it rather than keeping it idle.
    retiring = retiring || cpuSeconds() >= retireAfterCpuSeconds;
    if (auto r = sendAnswer(kHelperSocket, answer, retiring); !r) {
      report("answer", r.error());
      return 1;
    }
    if (retiring) return 0;
  }
}

}  // namespace brivanto::sandbox
