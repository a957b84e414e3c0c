// SPDX-License-Identifier: GPL-3.0-or-later
// GET /api/events: delivery to every page, dropping without one, heartbeats,
// dead pages and the end of the streams on stop().
#include <mutex>
#include <vector>

#include "fixture.h"

namespace brivanto::server::testing {
namespace {

class EventsTest : public ServerTest {
 protected:
  std::unique_ptr<RawConnection> subscribe() {
    auto c = std::make_unique<RawConnection>(port);
    EXPECT_TRUE(c->connected());
    c->send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nX-Brivanto-Token: " + token + "\r\n\r\n");
    EXPECT_TRUE(c->readUntil("\r\n\r\n"));
    EXPECT_TRUE(c->received.starts_with("HTTP/1.1 200")) << c->received;
    EXPECT_NE(c->received.find("Content-Type: text/event-stream\r\n"), std::string::npos) << c->received;
    return c;
  }
};

TEST_F(EventsTest, EveryPageGetsEveryEvent) {
  auto a = subscribe();
  auto b = subscribe();
  ASSERT_TRUE(eventually([&] { return server.events().subscriberCount() == 2; }));

  server.events().publish("list:progress", R"([{"current":1,"total":2,"fileName":"a.jpg"}])");
  // A line break inside the data gets a data field of its own.
  server.events().publish("x", "[\n1,\r\n2\n]");
  server.events().publish("menu:open-folder", "");
  const std::string expected[] = {
      "data: {\"name\":\"list:progress\",\"data\":[{\"current\":1,\"total\":2,\"fileName\":\"a.jpg\"}]}\n\n",
      "data: {\"name\":\"x\",\"data\":[\ndata: 1, \ndata: 2\ndata: ]}\n\n",
      "data: {\"name\":\"menu:open-folder\",\"data\":[]}\n\n",
  };
  for (auto* c : {a.get(), b.get()}) {
    std::size_t last = 0;
    for (const auto& m : expected) {
      ASSERT_TRUE(c->readUntil(m)) << c->received;
      // In order (each message may come in a chunk of its own).
      EXPECT_GT(c->received.find(m), last);
      last = c->received.find(m);
    }
  }
  // An idle stream carries a comment about every second.
  a->received.clear();
  EXPECT_TRUE(a->readUntil(": ping\n\n")) << a->received;
}

TEST_F(EventsTest, DroppedWithoutPageAndDeadPagesLeave) {
  std::mutex mu;
  std::vector<std::size_t> counts;
  server.events().setSubscribersChanged([&](std::size_t n) {
    std::lock_guard lock(mu);
    counts.push_back(n);
  });
  server.events().publish("early", "[1]");  // nobody listens

  auto page = subscribe();
  ASSERT_TRUE(eventually([&] { return server.events().subscriberCount() == 1; }));
  server.events().publish("late", "[2]");
  ASSERT_TRUE(page->readUntil("\"late\"")) << page->received;
  EXPECT_EQ(page->received.find("early"), std::string::npos);

  // The page goes away: noticed at the next write that fails.
  page->close();
  ASSERT_TRUE(eventually([&] { return server.events().subscriberCount() == 0; }));
  server.events().publish("after", "[3]");  // does not wait for anyone
  std::lock_guard lock(mu);
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 0}));
}

TEST_F(EventsTest, StopEndsTheStreams) {
  auto page = subscribe();
  ASSERT_TRUE(eventually([&] { return server.events().subscriberCount() == 1; }));
  server.stop();
  // The stream ends with the last chunk, and the server takes no new page.
  EXPECT_TRUE(page->readUntil("0\r\n\r\n")) << page->received;
  EXPECT_EQ(server.events().subscriberCount(), 0u);
  RawConnection late(port);
  EXPECT_FALSE(late.connected());
}

}  // namespace
}  // namespace brivanto::server::testing
