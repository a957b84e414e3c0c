// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/desktop/reveal.h"
#include "fake_command.h"

namespace brivanto::desktop {
namespace {

using testing::FakePath;

// Spaces, quotes, $ and ; all arrive unchanged as separate arguments, which shows no shell splits
// or expands them; the fake writes one argument per line.
TEST(Run, ArgumentsArriveAsSeparateWords) {
  FakePath path;
  path.add("show");
  auto r =
      run(Context::background(), "show", {"-R", "/tmp/my photos/IMG 1.jpg", "it's \"quoted\"", "$HOME;*"});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(path.args("show"), "-R\n/tmp/my photos/IMG 1.jpg\nit's \"quoted\"\n$HOME;*\n");
}

// A failure message is the command name, then the exit status, then any combined stdout and
// stderr; cause() carries only the bare status.
TEST(Run, Failures) {
  FakePath path;
  path.add("loud", "echo out; echo err >&2; exit 3");
  path.add("quiet", "exit 4");
  path.add("crash", "kill -SEGV $$");

  auto loud = run(Context::background(), "loud", {});
  ASSERT_FALSE(loud);
  EXPECT_EQ(loud.error().message(), "loud: exit status 3: out\nerr\n");
  ASSERT_NE(loud.error().cause(), nullptr);
  EXPECT_EQ(loud.error().cause()->message(), "exit status 3");

  auto quiet = run(Context::background(), "quiet", {});
  ASSERT_FALSE(quiet);
  EXPECT_EQ(quiet.error().message(), "quiet: exit status 4");

  auto crash = run(Context::background(), "crash", {});
  ASSERT_FALSE(crash);
  EXPECT_EQ(crash.error().message(), "crash: signal: segmentation fault");

  auto missing = run(Context::background(), "no-such-command-here", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "no-such-command-here: exec: \"no-such-command-here\": executable file not found in $PATH");
}

TEST(Run, OnlyTheStandardStreamsReachTheCommand) {
  // A descriptor without close-on-exec, like an accepted server connection.
  constexpr int leaky = 47;
  // dup2 makes a copy of stderr at descriptor 47 without close-on-exec, the number the fake's
  // script looks for.
  ASSERT_EQ(::dup2(2, leaky), leaky);
  FakePath path;
  // The script exits 1 either way, but "leaked" would appear in the error message, so the exact
  // message below proves the descriptor was absent.
  path.add("fds", "if [ -e /proc/$$/fd/47 ]; then echo leaked; fi; exit 1");
  auto r = run(Context::background(), "fds", {});
  ::close(leaky);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "fds: exit status 1");
}

TEST(Run, EndOfContextKillsTheCommand) {
  FakePath path;
  path.add("slow", "sleep 20");
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  // The cancel fires after 200 ms from the other thread while run is blocked on the 20 s sleep.
  auto r = run(ctx, "slow", {});
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "slow: signal: killed");

  // An ended context starts nothing.
  auto again = run(ctx, "quick", {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "quick: context canceled");
  EXPECT_FALSE(path.ran("quick"));
}

TEST(Run, BackgroundProgramDoesNotHoldTheCall) {
  // A launcher that leaves a program running with our output pipe open
  // (as xdg-open does with a file manager) must not block the call.
  FakePath path;
  // The background sleep inherits the launcher's stdout; its pid goes to a file so the test can
  // kill it afterwards.
  path.add("launcher", "sleep 60 & echo $! > " + path.dir() + "/bg.pid; echo started");
  auto start = std::chrono::steady_clock::now();
  auto r = run(Context::background(), "launcher", {});
  auto took = std::chrono::steady_clock::now() - start;
  pid_t bg = std::stoi(testsupport::readFile(path.dir() + "/bg.pid"));
  kill(bg, SIGKILL);
  ASSERT_TRUE(r) << r.error().message();
  // The 30 s limit lies between the launcher's own short run and the 60 s sleep, so waiting for
  // the pipe to close would fail it.
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
}  // namespace brivanto::desktop
