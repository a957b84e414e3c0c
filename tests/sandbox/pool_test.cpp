// SPDX-License-Identifier: GPL-3.0-or-later
// The pool and the confinement, with a helper that misbehaves on request:
// whatever a helper does, only its own job fails, and the next job is
// answered by a fresh helper.
#include "core/sandbox/decoder_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <future>
#include <string>

#include "support/fs.h"

namespace brivanto::sandbox {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A photograph in memory.
fs::Fd photograph(std::string_view content) {
  fs::Fd fd(::memfd_create("photo", MFD_CLOEXEC));
  EXPECT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
  return fd;
}

// What the test helper put after the JPEG's first bytes.
std::string textOf(const JobAnswer& a) {
  return a.bytes.size() < 3 ? std::string() : std::string(a.bytes.begin() + 3, a.bytes.end());
}

// True once no process has the id any more (it was reaped).
bool gone(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) ::close(fd);
  return fd < 0 && errno == ESRCH;
}

// A "photograph" the blocking job reads from forever: a pipe whose writing
// end the test keeps. `started()` waits until the pool has handed the job
// to a helper and gives that helper's pid.
class Blocker {
 public:
  explicit Blocker(DecoderPool& pool) {
    EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0);
    pool.setJobObserver([this](pid_t pid) {
      std::lock_guard lock(mu_);
      pid_ = pid;
      cv_.notify_all();
    });
  }
  ~Blocker() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int photo() const { return ends_[0]; }
  pid_t started() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return pid_ > 0; });
    return pid_;
  }

 private:
  int ends_[2] = {-1, -1};
  std::mutex mu_;
  std::condition_variable cv_;
  pid_t pid_ = -1;  // guarded by mu_
};

class DecoderPoolTest : public ::testing::Test {
 protected:
  Result<JobAnswer> run(const std::string& what, const Context& ctx = Context::background(),
                        std::chrono::milliseconds timeout = 60s) {
    const fs::Fd photo = photograph("hello");
    return pool.run(ctx, JobRequest{Job::Thumbnail, Format::PNG, 0, what}, photo.get(), timeout);
  }
  Result<JobAnswer> runOn(int photo, const std::string& what, const Context& ctx = Context::background(),
                          std::chrono::milliseconds timeout = 60s) {
    return pool.run(ctx, JobRequest{Job::Thumbnail, Format::PNG, 0, what}, photo, timeout);
  }

  DecoderPool pool{BRIVANTO_TEST_HELPER, 2};
};

TEST_F(DecoderPoolTest, AHelperMayReadDecodeAndAnswerButDoNothingElse) {
  struct Case {
    const char* job;
    bool answered;
    std::string expect;  // in the answer's text, or in the error
  };
  const std::vector<Case> cases = {
      {"read", true, "hello"},
      {"thread", true, "42"},
      {"limits", true, "cpu=600 nofile=32 core=0"},
      // Refused quietly: libraries probe for files of their own.
      {"open", false, "Permission denied"},
      {"socket", false, "decoder helper killed by signal 31 (SIGSYS)"},
      {"fork", false, "decoder helper killed by signal 31 (SIGSYS)"},
      {"exec", false, "decoder helper killed by signal 31 (SIGSYS)"},
#ifndef BRIVANTO_SANITIZED
      // (A sanitizer build lets its runtime write anywhere: see confine.cpp.)
      {"write-elsewhere", false, "decoder helper killed by signal 31 (SIGSYS)"},
#endif
      {"abort", false, "decoder helper killed by signal 6 (SIGABRT)"},
      {"garbage", false, "decoder helper sent a malformed answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    auto answer = run(c.job);
    ASSERT_EQ(answer.has_value(), c.answered) << (answer ? textOf(*answer) : answer.error().message());
    EXPECT_TRUE(contains(answer ? textOf(*answer) : answer.error().message(), c.expect));
    // It cost that job alone.
    auto next = run("read");
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(textOf(*next), "hello");
  }
}

#ifndef BRIVANTO_SANITIZED
TEST_F(DecoderPoolTest, AHelperHasABoundedAddressSpace) {
  auto answer = run("limits");
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_TRUE(contains(textOf(*answer), "as=" + std::to_string(Limits{}.addressSpaceBytes))) << textOf(*answer);
}
#endif

TEST_F(DecoderPoolTest, AHelperKilledMidJobCostsOnlyThatJob) {
  auto first = run("read");
  ASSERT_TRUE(first) << first.error().message();
  const pid_t warm = first->width;  // the test helper answers its pid there

  Blocker blocker(pool);
  auto job = std::async(std::launch::async, [&] { return runOn(blocker.photo(), "block"); });
  const pid_t helper = blocker.started();
  EXPECT_EQ(helper, warm) << "an idle helper is used again";
  ASSERT_EQ(::kill(helper, SIGKILL), 0);

  auto killed = job.get();
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error().message(), "decoder helper killed by signal 9 (SIGKILL)");
  EXPECT_TRUE(gone(helper));
  auto next = run("read");
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_NE(next->width, helper);
}

TEST_F(DecoderPoolTest, AJobPastItsTimeIsEndedWithItsHelper) {
  Blocker blocker(pool);
  auto answer = runOn(blocker.photo(), "block", Context::background(), 200ms);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "decoder helper gave no answer within 0.2 s");
  EXPECT_TRUE(gone(blocker.started()));
  EXPECT_TRUE(run("read"));
}

TEST_F(DecoderPoolTest, CancellingAJobKillsItsHelper) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  Blocker blocker(pool);
  auto job = std::async(std::launch::async, [&, c = ctx] { return runOn(blocker.photo(), "block", c); });
  const pid_t helper = blocker.started();
  cancel();
  auto answer = job.get();
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().is(ErrCanceled)) << answer.error().message();
  EXPECT_TRUE(gone(helper));
  EXPECT_TRUE(run("read"));
}

TEST(DecoderPool, AHelperThatCannotStartFailsEachJob) {
  DecoderPool pool{"/nonexistent/brivanto-decoder", 1};
  const fs::Fd photo = photograph("x");
  auto answer = pool.run(Context::background(), JobRequest{}, photo.get(), 1s);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(contains(answer.error().message(), "start decoder helper")) << answer.error().message();
}

#ifdef BRIVANTO_SANITIZED
// A fault a sanitizer finds in a helper is the program's own: it must fail
// the test that meets it, not pass as one hostile picture's failure.
void runOverflowingJob() {
  DecoderPool pool{BRIVANTO_TEST_HELPER, 1};
  const fs::Fd photo = photograph("x");
  (void)pool.run(Context::background(), JobRequest{Job::Thumbnail, Format::PNG, 0, "overflow"}, photo.get(), 60s);
}

TEST(DecoderPoolDeathTest, ASanitizerReportInAHelperEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(runOverflowingJob(), "sanitizer report");
}
#endif

}  // namespace
}  // namespace brivanto::sandbox
