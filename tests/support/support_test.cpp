// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/context.h"
#include "support/error.h"
#include "support/quote.h"
#include "support/priority_gate.h"
#include "support/semaphore.h"
#include "support/singleflight.h"
#include "support/thread_priority.h"

namespace brivanto {
namespace {

// A sentinel is matched by identity: is() finds this object, not another error with the same text.
const Error ErrSentinel("sentinel");

TEST(ErrorTest, WrappingKeepsTextCauseAndSentinelIdentity) {
  // Each wrap prepends "context: " to the inner message, and cause() returns the directly wrapped
  // error.
  Error wrapped = Error::wrap("read settings", Error::wrap("outer", ErrSentinel));
  EXPECT_EQ(wrapped.message(), "read settings: outer: sentinel");
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "outer: sentinel");
  EXPECT_TRUE(wrapped.is(ErrSentinel));
  // Identity, not text: an error with the same words is another error.
  EXPECT_FALSE(wrapped.is(Error("sentinel")));
  EXPECT_FALSE(Error("sentinel").is(ErrSentinel));

  // withCause uses the message as given, without appending the cause's text, yet is() still finds
  // the sentinel through the cause.
  Error custom = Error::withCause("stat \"/x\": gone", ErrSentinel);
  EXPECT_EQ(custom.message(), "stat \"/x\": gone");
  EXPECT_TRUE(custom.is(ErrSentinel));
}

TEST(ErrorTest, SystemErrorsReadLikeTheSystemsAndKeepTheirCode) {
  // pathError formats "op path: text" using the lowercase system text for the code. The code
  // survives wrapping, so isNotExist still answers true.
  Error e = Error::wrap("read settings", Error::pathError("open", "/no/such", ENOENT));
  EXPECT_EQ(e.message(), "read settings: open /no/such: no such file or directory");
  EXPECT_TRUE(e.isNotExist());
  EXPECT_EQ(Error::fromErrno(EACCES).message(), "permission denied");
  EXPECT_FALSE(Error::fromErrno(EACCES).isNotExist());
}

TEST(QuoteTest, EscapesWhatCannotBePrinted) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"/p/IMG 1.CR2", R"("/p/IMG 1.CR2")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\ttab\r\a\b\f\v", R"("line\nfeed\ttab\r\a\b\f\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x7f", R"("\x7f")"},
      {"Фото/снимок.jpg", R"("Фото/снимок.jpg")"},  // printable non-ASCII kept
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xff\xfe", R"("\xff\xfe")"},                 // invalid UTF-8, byte by byte
      {"\xc0\xaf", R"("\xc0\xaf")"},                 // overlong form is invalid
      {"nb\xc2\xa0sp", R"("nb\u00a0sp")"},           // non-ASCII space is not printable
      {"zw\xe2\x80\x8bsp", R"("zw\u200bsp")"},       // format character
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji is a symbol: kept
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},       // tag character (format) outside the BMP
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

// Quoting is needed for an empty value, a space, '=', a quote, a control character, a
// non-printable code point such as no-break space, or invalid UTF-8. A backslash alone does not
// need it.
TEST(QuoteTest, LogValuesNeedQuotingOnlyWhenSpecial) {
  EXPECT_FALSE(needsLogQuoting("/p/IMG_0001.xmp"));
  EXPECT_FALSE(needsLogQuoting("Фото"));
  EXPECT_FALSE(needsLogQuoting("back\\slash"));
  for (std::string s : {"", "a b", "k=v", "say \"hi\"", "tab\t", "nb\xc2\xa0sp", "\xff"}) {
    EXPECT_TRUE(needsLogQuoting(s)) << s;
  }
}

TEST(ContextTest, BackgroundNeverEnds) {
  Context bg = Context::background();
  EXPECT_FALSE(bg.done());
  EXPECT_FALSE(bg.err().has_value());
  // waitFor returns false when it times out, and the background context never ends, so the 1 ms
  // wait runs out.
  EXPECT_FALSE(bg.waitFor(std::chrono::milliseconds(1)));
}

// Cancelling the parent ends the child. The removed callback never runs, and the kept one runs
// exactly once despite later cancels, so calls ends at 1 rather than 101 or 2.
TEST(ContextTest, CancelEndsChildrenAndRunsCallbacksOnce) {
  auto [parent, cancelParent] = Context::withCancel(Context::background());
  auto [child, cancelChild] = Context::withCancel(parent);
  std::atomic<int> calls{0};
  child.onDone([&] { ++calls; });
  auto removed = child.onDone([&] { calls += 100; });
  child.removeOnDone(removed);

  // The thread holds its own copy of the context, and wait() in that copy returns once the
  // parent's cancel reaches the child.
  std::thread waiter([c = child] { c.wait(); });
  cancelParent();
  waiter.join();
  EXPECT_TRUE(child.done());
  ASSERT_TRUE(child.err().has_value());
  EXPECT_TRUE(child.err()->is(ErrCanceled));
  EXPECT_EQ(child.err()->message(), "context canceled");
  // Repeated cancels from either side must be harmless and must not run any callback again.
  cancelChild();
  cancelParent();
  EXPECT_EQ(calls.load(), 1);

  // A callback registered after the end runs at once.
  bool ran = false;
  // Because the context has already ended, the callback runs inside onDone before it returns.
  child.onDone([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(ContextTest, CancellingAChildLeavesTheParentRunning) {
  auto [parent, cancelParent] = Context::withCancel(Context::background());
  auto [child, cancelChild] = Context::withCancel(parent);
  cancelChild();
  EXPECT_TRUE(child.done());
  EXPECT_FALSE(parent.done());
  cancelParent();
}

// removeOnDone, called while the callback runs on the canceller thread, must block until that
// callback returns. finished being true right afterwards shows it waited out the 50 ms.
TEST(ContextTest, RemoveOnDoneWaitsForARunningCallback) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::atomic<bool> inCallback{false}, finished{false};
  auto id = ctx.onDone([&] {
    inCallback = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  std::thread canceller([&, c = cancel] { c(); });
  while (!inCallback) std::this_thread::yield();
  ctx.removeOnDone(id);
  EXPECT_TRUE(finished.load());
  canceller.join();
}

// The only slot is taken first, so the second acquire blocks until the context is cancelled about
// 20 ms later. It then returns ErrCanceled without taking a slot.
TEST(SemaphoreTest, AcquireGivesUpWhenTheContextEnds) {
  Semaphore sem(1);
  ASSERT_TRUE(sem.acquire(Context::background()));
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c();
  });
  auto r = sem.acquire(ctx);
  t.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrCanceled));
  // The slot is still held by the first acquire.
  EXPECT_FALSE(sem.tryAcquire());
  sem.release();
  EXPECT_TRUE(sem.tryAcquire());
  // An ended context never takes a free slot.
  sem.release();
  // Even with a free slot, acquire with an ended context fails. tryAcquire then succeeding shows
  // that the slot stayed free.
  EXPECT_FALSE(sem.acquire(ctx));
  EXPECT_TRUE(sem.tryAcquire());
}

TEST(SingleFlightTest, ConcurrentCallsShareOneExecution) {
  std::atomic<int> joined{0};
  // The constructor's callback receives the key each time a caller joins an execution already in
  // progress; only joins on "key" are counted.
  SingleFlight<int> group([&](const std::string& key) {
    if (key == "key") ++joined;
  });
  std::atomic<int> executions{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> threads;
  std::vector<int> results(8);
  std::atomic<int> shared{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto out = group.run("key", [&]() -> Result<int> {
        ++executions;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 42;
      });
      results[i] = *out.result;
      if (out.shared) ++shared;
    });
  }
  // All eight inside run(): one executing, seven waiting for its result.
  while (joined < 7) std::this_thread::yield();
  release = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(executions.load(), 1);
  // All eight callers, the one that executed included, report the result as shared.
  EXPECT_EQ(shared.load(), 8);
  for (int r : results) EXPECT_EQ(r, 42);
  // Once finished, the key runs again.
  EXPECT_FALSE(group.run("key", [&]() -> Result<int> { return fail("again"); }).result);
}

// Waits, with a deadline, until `done()` holds.
template <typename F>
bool eventually(F done) {
  // The ten-second deadline keeps a condition that never holds from hanging the test; eventually()
  // then returns false.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The gate's queue as its observer reports it.
struct GateQueue {
  std::atomic<int> requests{0}, background{0};
  // Each report adds its change to that side's counter, so the counters follow how many callers
  // the gate reports waiting on each side.
  PriorityGate::WaitObserver observer() {
    return [this](PriorityGate::Side side, int change) {
      (side == PriorityGate::Side::Request ? requests : background) += change;
    };
  }
};

// With two slots and one held by a background task, the other background task must wait, while a
// request takes the remaining slot at once.
TEST(PriorityGateTest, RequestsGoFirstAndBackgroundNeverTakesTheLastSlot) {
  GateQueue queue;
  PriorityGate gate(2, queue.observer());
  std::mutex mu;
  std::vector<std::string> order;
  auto note = [&](const char* who) {
    std::lock_guard lock(mu);
    order.emplace_back(who);
  };

  // One background task holds a slot; a second one may not take the last.
  gate.acquireBackground();
  std::thread second([&] {
    gate.acquireBackground();
    note("background");
    gate.releaseBackground();
  });
  // The request must not take the slot until the second background task is queued, which makes the
  // order that follows deterministic.
  ASSERT_TRUE(eventually([&] { return queue.background == 1; }));
  // A request takes the slot that is left at once.
  gate.acquireRequest();
  // With both slots held, a further request queues beside the background task.
  std::thread request([&] {
    gate.acquireRequest();
    note("request");
    gate.releaseRequest();
  });
  ASSERT_TRUE(eventually([&] { return queue.requests == 1; }));

  // The first background slot frees: the waiting request goes first, even
  // though the background task waited longer.
  gate.releaseBackground();
  // The request thread is joined before the background one; order records which of the two passed
  // the gate first.
  request.join();
  second.join();
  EXPECT_EQ(order, (std::vector<std::string>{"request", "background"}));
  gate.releaseRequest();
  // With every caller through, both observer counts are back at zero.
  EXPECT_EQ(queue.requests.load(), 0);
  EXPECT_EQ(queue.background.load(), 0);
}

// With a single slot, a request waits for the background holder instead of being refused.
// Afterwards the background side can take that one slot again.
TEST(PriorityGateTest, OneSlotServesBothSides) {
  GateQueue queue;
  PriorityGate gate(1, queue.observer());
  gate.acquireBackground();
  std::thread request([&] {
    gate.acquireRequest();
    gate.releaseRequest();
  });
  ASSERT_TRUE(eventually([&] { return queue.requests == 1; }));
  gate.releaseBackground();
  request.join();
  gate.acquireBackground();
  gate.releaseBackground();
}

// runIfIdle neither runs its function nor waits while the same key is in flight, and returns an
// empty result instead. Another key, or the same key after it finishes, runs normally.
TEST(SingleFlightTest, RunIfIdleNeverWaitsForACallInProgress) {
  SingleFlight<int> group;
  std::atomic<bool> started{false}, release{false};
  std::thread leader([&] {
    (void)group.run("key", [&]() -> Result<int> {
      started = true;
      while (!release) std::this_thread::yield();
      return 1;
    });
  });
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  bool ran = false;
  EXPECT_FALSE(group.runIfIdle("key", [&]() -> Result<int> {
    ran = true;
    return 2;
  }));
  EXPECT_FALSE(ran);
  auto other = group.runIfIdle("other", [&]() -> Result<int> { return 3; });
  ASSERT_TRUE(other);
  EXPECT_EQ(*other->result, 3);
  release = true;
  leader.join();
  auto again = group.runIfIdle("key", [&]() -> Result<int> { return 4; });
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->result, 4);
}

}  // namespace
}  // namespace brivanto

namespace brivanto {
namespace {

TEST(ThreadPriority, OnlyTheCallingThreadGoesToTheBackground) {
  auto niceness = [] {
    // getpriority can legitimately return -1, so errno is cleared first to make failures
    // detectable.
    errno = 0;
    // On Linux, PRIO_PROCESS with a thread id reads that single thread's niceness.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  };
  const int before = niceness();
  int inBackground = 0;
  std::thread([&] {
    runThisThreadInBackground();
    inBackground = niceness();
  }).join();
  // The call never lowers niceness: a thread already nicer than kBackgroundNiceness keeps its own
  // value, hence max.
  EXPECT_EQ(inBackground, std::max(before, kBackgroundNiceness));
  // The main thread keeps its niceness, so the change applies only to the thread that made the
  // call.
  EXPECT_EQ(niceness(), before);
}

}  // namespace
}  // namespace brivanto
