// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sandbox/confine.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace brivanto::sandbox {
namespace {

Result<void> limit(int resource, rlim_t value, const char* what) {
  const rlimit r{value, value};
  if (::setrlimit(resource, &r) != 0) return fail(Error::wrap(what, Error::fromErrno(errno)));
  return {};
}

struct FilterFree {
  void operator()(scmp_filter_ctx f) const { seccomp_release(f); }
};

// One argument's condition: (arg op a), or for SCMP_CMP_MASKED_EQ (arg & a) == b.
scmp_arg_cmp arg(unsigned index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  return scmp_arg_cmp{index, op, a, b};
}

Result<void> check(int rc, const char* what) {
  if (rc < 0) return fail(Error::wrap(std::string("seccomp ") + what, Error::fromErrno(-rc)));
  return {};
}

// The system calls a decode needs, found by tracing the helper through every
// kind of job on the libraries of this system. Anything else kills the
// helper: a decoder that reaches for one is not decoding any more.
Result<void> installFilter(int socket) {
  std::unique_ptr<void, FilterFree> filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
  if (!filter) return fail("seccomp: cannot allocate a filter");
  scmp_filter_ctx f = filter.get();
  auto allow = [&](int nr) { return check(seccomp_rule_add(f, SCMP_ACT_ALLOW, nr, 0), "rule"); };
  auto allowIf = [&](int nr, scmp_arg_cmp cmp) {
    return check(seccomp_rule_add(f, SCMP_ACT_ALLOW, nr, 1, cmp), "rule");
  };
  const auto fd = static_cast<scmp_datum_t>(socket);

  // Reading the photographs it is handed (any descriptor it holds: the
  // socket brings each one), and closing them.
  for (int nr : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(preadv), SCMP_SYS(lseek),
                 SCMP_SYS(fstat), SCMP_SYS(close)}) {
    if (auto r = allow(nr); !r) return r;
  }
  // glibc's fstat is fstatat(fd, "", AT_EMPTY_PATH).
  if (auto r = allowIf(SCMP_SYS(newfstatat), arg(3, SCMP_CMP_EQ, AT_EMPTY_PATH)); !r) return r;
  // LibRaw reads through stdio on a duplicate it owns.
  if (auto r = allow(SCMP_SYS(dup)); !r) return r;
  for (scmp_datum_t cmd : {F_GETFL, F_GETFD, F_SETFD, F_DUPFD_CLOEXEC}) {
    if (auto r = allowIf(SCMP_SYS(fcntl), arg(1, SCMP_CMP_EQ, cmd)); !r) return r;
  }
  // Answers go to the socket, reports to standard error.
#ifndef BRIVANTO_SANITIZED
  for (scmp_datum_t out : {scmp_datum_t{2}, fd}) {
    if (auto r = allowIf(SCMP_SYS(write), arg(0, SCMP_CMP_EQ, out)); !r) return r;
  }
#else
  // UndefinedBehaviorSanitizer's type checks test whether memory is
  // readable by writing it into a pipe of their own.
  if (auto r = allow(SCMP_SYS(write)); !r) return r;
  if (auto r = allow(SCMP_SYS(pipe2)); !r) return r;
#endif
  for (int nr : {SCMP_SYS(sendto), SCMP_SYS(sendmsg), SCMP_SYS(recvmsg), SCMP_SYS(recvfrom)}) {
    if (auto r = allowIf(nr, arg(0, SCMP_CMP_EQ, fd)); !r) return r;
  }
  // Memory, never executable.
  for (int nr : {SCMP_SYS(mmap), SCMP_SYS(mprotect)}) {
    if (auto r = allowIf(nr, arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)); !r) return r;
  }
  for (int nr : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise)}) {
    if (auto r = allow(nr); !r) return r;
  }
  // Threads (libheif's tile decoder, LibRaw's OpenMP loops): a clone that
  // shares the address space as a thread of this process, never a new
  // process. glibc tries clone3 first, whose flags a filter cannot see:
  // "not implemented" sends it to clone.
  constexpr scmp_datum_t kThread = CLONE_VM | CLONE_THREAD;
  if (auto r = allowIf(SCMP_SYS(clone), arg(0, SCMP_CMP_MASKED_EQ, kThread, kThread)); !r) return r;
  if (auto r = check(seccomp_rule_add(f, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0), "rule"); !r) return r;
  for (int nr : {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
                 SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid), SCMP_SYS(rt_sigprocmask),
                 SCMP_SYS(rt_sigreturn), SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep),
                 SCMP_SYS(nanosleep), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(getrandom),
                 SCMP_SYS(sysinfo)}) {
    if (auto r = allow(nr); !r) return r;
  }
  // Signals only to its own threads (abort() is one), and handlers of its own.
  if (auto r = allowIf(SCMP_SYS(tgkill), arg(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))); !r) return r;
  if (auto r = allow(SCMP_SYS(rt_sigaction)); !r) return r;
  // Only reading a limit (pthread reads the stack's), never raising one.
  if (auto r = allowIf(SCMP_SYS(prlimit64), arg(2, SCMP_CMP_EQ, 0)); !r) return r;
  // A library that looks for a file of its own (a CPU count under /sys)
  // finds nothing, as if the file were missing, and goes on.
  for (int nr : {SCMP_SYS(open), SCMP_SYS(openat)}) {
    if (auto r = check(seccomp_rule_add(f, SCMP_ACT_ERRNO(EACCES), nr, 0), "rule"); !r) return r;
  }
#ifdef BRIVANTO_SANITIZED
  // A sanitizer's report must reach standard error before the helper exits:
  // its runtime needs a few more calls (the report then fails the program's
  // test, see decoder_pool.cpp).
  for (int nr : {SCMP_SYS(sigaltstack), SCMP_SYS(prctl), SCMP_SYS(readlink), SCMP_SYS(getppid), SCMP_SYS(uname),
                 SCMP_SYS(ioctl)}) {
    if (auto r = allow(nr); !r) return r;
  }
#endif
  return check(seccomp_load(f), "load");
}

}  // namespace

Result<void> confine(int socket, const Limits& limits) {
  if (auto r = limit(RLIMIT_CORE, 0, "limit core size"); !r) return r;
  if (auto r = limit(RLIMIT_NOFILE, 32, "limit descriptors"); !r) return r;
  if (auto r = limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds), "limit processor time"); !r) return r;
#ifndef BRIVANTO_SANITIZED
  if (auto r = limit(RLIMIT_AS, static_cast<rlim_t>(limits.addressSpaceBytes), "limit memory"); !r) return r;
#endif
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return fail(Error::wrap("forbid new privileges", Error::fromErrno(errno)));
  return installFilter(socket);
}

}  // namespace brivanto::sandbox
