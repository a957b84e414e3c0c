// SPDX-License-Identifier: GPL-3.0-or-later
// The pool and the confinement, with a helper that misbehaves on request:
// whatever a helper does, only its own job fails, and the next job is
// answered by a fresh helper.
#include "core/sandbox/decoder_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/pidfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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
  const int fd = static_cast<int>(::pidfd_open(pid, 0));
  if (fd >= 0) ::close(fd);
  return fd < 0 && errno == ESRCH;
}

// A "photograph" that is a socket the test holds: the blocking job writes
// its helper's pid on it, then waits for bytes that never come.
struct Blocker {
  int ends[2] = {-1, -1};
  Blocker() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  ~Blocker() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  int photo() const { return ends[1]; }
  // Waits until the job has started in a helper; that helper's pid.
  pid_t started() const {
    pid_t pid = -1;
    EXPECT_EQ(::read(ends[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    return pid;
  }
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
      {"write-elsewhere", false, "decoder helper killed by signal 31 (SIGSYS)"},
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

  Blocker blocker;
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
  Blocker blocker;
  auto answer = runOn(blocker.photo(), "block", Context::background(), 200ms);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "decoder helper gave no answer within 0.2 s");
  EXPECT_TRUE(gone(blocker.started()));
  EXPECT_TRUE(run("read"));
}

TEST_F(DecoderPoolTest, CancellingAJobKillsItsHelper) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  Blocker blocker;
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
TEST(DecoderPoolDeathTest, ASanitizerReportInAHelperEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        DecoderPool pool{BRIVANTO_TEST_HELPER, 1};
        const fs::Fd photo = photograph("x");
        (void)pool.run(Context::background(), JobRequest{Job::Thumbnail, Format::PNG, 0, "overflow"}, photo.get(),
                       60s);
      },
      "sanitizer report");
}
#endif

}  // namespace
}  // namespace brivanto::sandbox
