// SPDX-License-Identifier: GPL-3.0-or-later
// Clients that send their request heads slowly, or never finish them, hold
// no worker: the page's calls go on, and such connections end in time.
#include <atomic>
#include <memory>
#include <vector>

#include "fixture.h"

namespace brivanto::server::testing {
namespace {

using namespace std::chrono_literals;

// Many connections that each send a header line now and then and never end
// their head, until stopped.
class Dribblers {
 public:
  Dribblers(int port, int count) {
    for (int i = 0; i < count; ++i) {
      auto c = std::make_unique<RawConnection>(port);
      EXPECT_TRUE(c->connected());
      c->send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n");
      conns.push_back(std::move(c));
    }
    thread_ = std::thread([this] {
      std::unique_lock lock(mu_);
      // The pace of the attack, not a wait for anything.
      while (!cv_.wait_for(lock, 100ms, [&] { return stop_; })) {
        for (auto& c : conns) c->send("X-Slow: 1\r\n");
      }
    });
  }
  ~Dribblers() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  int closedByServer() {
    std::lock_guard lock(mu_);
    int n = 0;
    for (auto& c : conns) n += c->closedNow();
    return n;
  }

  std::vector<std::unique_ptr<RawConnection>> conns;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// Long enough that no head times out while the calls run.
class SlowClientsTest : public ServerTest {
 protected:
  SlowClientsTest() : ServerTest(Options(0, kToken, {}, std::chrono::minutes(5))) {}
};

TEST_F(SlowClientsTest, CallsAreAnsweredWhileAHundredHeadsDribbleIn) {
  Dribblers flood(port, 100);
  // More slow clients than the server has workers, all waiting at once.
  ASSERT_TRUE(eventually([&] { return server.waitingHeads() == 100; })) << server.waitingHeads();

  for (int i = 0; i < 20; ++i) {
    auto c = client();
    c.set_read_timeout(10s);  // a guard: without room for the page this would hang
    auto r = c.Post("/api/call/GetCopyXMP", auth(), "[]", "application/json");
    ASSERT_TRUE(r) << "call " << i;
    EXPECT_EQ(r->status, 200);
  }
  // The calls were answered during the flood, not after it.
  EXPECT_EQ(flood.closedByServer(), 0);
  EXPECT_EQ(server.waitingHeads(), 100u);
}

TEST_F(SlowClientsTest, KeptAliveConnectionsWaitForTheirNextHeadWithoutAWorker) {
  RawConnection c(port);
  ASSERT_TRUE(c.connected());
  const std::string call = "POST /api/call/GetCopyXMP HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nX-Brivanto-Token: " + token + "\r\nContent-Length: 2\r\n\r\n[]";
  struct Step {
    std::string name;
    std::vector<std::string> pieces;  // sent one after another
    int answers;
  };
  const Step steps[] = {
      {"whole request", {call}, 1},
      {"head in two pieces", {call.substr(0, 20), call.substr(20)}, 1},
      {"two requests at once", {call + call}, 2},
  };
  const std::string kAnswer = R"({"result":true})";
  int answered = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (std::size_t i = 0; i < step.pieces.size(); ++i) {
      ASSERT_TRUE(c.send(step.pieces[i]));
      // Between pieces the connection is back at the gate, holding no worker.
      if (i + 1 < step.pieces.size()) {
        ASSERT_TRUE(eventually([&] { return server.waitingHeads() == 1; }));
      }
    }
    answered += step.answers;
    auto count = [&] {
      int n = 0;
      for (auto at = c.received.find(kAnswer); at != std::string::npos; at = c.received.find(kAnswer, at + 1))
        ++n;
      return n;
    };
    while (count() < answered) ASSERT_TRUE(c.readMore()) << c.received;
    EXPECT_EQ(count(), answered);
  }
}

class HeadTimeoutTest : public ServerTest {
 protected:
  HeadTimeoutTest() : ServerTest(Options(0, kToken, {}, 300ms)) {}
};

TEST_F(HeadTimeoutTest, AHeadThatTakesTooLongEndsItsConnection) {
  Dribblers slow(port, 3);
  for (auto& c : slow.conns) {
    EXPECT_TRUE(c->readUntil("408 Request Timeout"));
  }
  ASSERT_TRUE(eventually([&] { return slow.closedByServer() == 3; }));
  EXPECT_EQ(server.waitingHeads(), 0u);
  // An idle connection is a head that never comes.
  RawConnection idle(port);
  EXPECT_TRUE(idle.readUntil("408"));
  // The server itself is fine.
  auto r = call("GetCopyXMP", "[]");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"result":true})");
}

}  // namespace
}  // namespace brivanto::server::testing
