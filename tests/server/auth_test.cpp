// Who gets an answer: Host check, token by header, cookie or query, and the
// cookie bootstrap.
#include <filesystem>

#include "fixture.h"
#include "support/log.h"

namespace brivanto::server::testing {
namespace {

using AuthTest = ServerTest;

TEST_F(AuthTest, OnlyThisServerWithTheTokenIsAnswered) {
  std::vector<std::string> logged;
  log::setSink([&](std::string_view line) { logged.emplace_back(line); });

  const std::string self = "127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string name, host, header, cookie, query;
    int status;
  };
  const Case cases[] = {
      {"no credentials", self, "", "", "", 403},
      {"wrong header", self, "x" + token, "", "", 403},
      {"token prefix", self, token.substr(0, 8), "", "", 403},
      {"wrong cookie", self, "", "brivanto_token=nope", "", 403},
      {"wrong query", self, "", "", "?token=nope", 403},
      {"header", self, token, "", "", 200},
      {"cookie", self, "", "a=b; brivanto_token=" + token + "; c=d", "", 200},
      {"query", self, "", "", "?token=" + token, 200},
      {"localhost", "LocalHost:" + std::to_string(port), token, "", "", 200},
      {"foreign host", "evil.example:" + std::to_string(port), token, "", "", 403},
      {"other port", "127.0.0.1:" + std::to_string(port + 1), token, "", "", 403},
      {"no port", "127.0.0.1", token, "", "", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers h{{"Host", c.host}};
    if (!c.header.empty()) h.emplace("X-Brivanto-Token", c.header);
    if (!c.cookie.empty()) h.emplace("Cookie", c.cookie);
    // A page request and a setter call meet the same gate.
    auto page = client().Get("/assets/does-not-matter" + c.query, h);
    auto set = client().Post("/api/call/SetCopyXMP" + c.query, h, "[false]", "application/json");
    ASSERT_TRUE(page && set);
    EXPECT_EQ(page->status, c.status == 200 ? 404 : 403);
    EXPECT_EQ(set->status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(page->body, "forbidden");
      EXPECT_EQ(set->body, "forbidden");
      EXPECT_FALSE(std::filesystem::exists(config.settingsFile()));
    }
    std::filesystem::remove(config.settingsFile());
  }
  // The event stream is behind the same gate.
  auto events = client().Get("/api/events");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 403);
  EXPECT_EQ(server.events().subscriberCount(), 0u);

  log::setSink(nullptr);
  for (const auto& line : logged) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(AuthTest, NoCorsHeaders) {
  httplib::Headers h = auth();
  h.emplace("Origin", "http://127.0.0.1:" + std::to_string(port));
  auto r = client().Post("/api/call/GetCopyXMP", h, "[]", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // A preflight carries no credentials.
  auto pre =
      client().Options("/api/call/GetCopyXMP", {{"Origin", "http://evil.example"},
                                                {"Access-Control-Request-Method", "POST"},
                                                {"Access-Control-Request-Headers", "x-brivanto-token"}});
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 403);
  for (const auto* res : {&*r, &*pre}) {
    for (const auto& [k, v] : res->headers) {
      EXPECT_FALSE(k.starts_with("Access-Control-") || k.starts_with("access-control-")) << k << ": " << v;
    }
  }
}

// The token reaches the page in its address and is kept as a cookie.
class BootstrapTest : public ServerTest, public ::testing::WithParamInterface<std::string> {
 protected:
  BootstrapTest() : ServerTest(GetParam()) {}
};

TEST_P(BootstrapTest, QueryTokenBecomesCookie) {
  const std::string url = server.pageUrl();
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(url.starts_with(origin + "/?token="));
  auto r = client().Get(url.substr(origin.size()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->get_header_value("Location"), "/");
  const std::string cookie = r->get_header_value("Set-Cookie");
  EXPECT_EQ(cookie, "brivanto_token=" + GetParam() + "; HttpOnly; SameSite=Strict; Path=/");

  // What a browser sends back: the pair before the attributes.
  httplib::Headers h{{"Cookie", cookie.substr(0, cookie.find(';'))}};
  auto page = client().Get("/", h);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto call = client().Post("/api/call/GetCopyXMP", h, "[]", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->body, R"({"result":true})");
}

INSTANTIATE_TEST_SUITE_P(Tokens, BootstrapTest, ::testing::Values("T0k3n", "a-b.c_d~e"));

TEST(ServerStartTest, RefusesAPortInUseAndBadTokens) {
  TempConfig config;
  app::App app{std::make_unique<FakeFileManager>()};
  Server first(app, {0, kToken});
  auto port = first.start();
  ASSERT_TRUE(port);
  Server second(app, {*port, kToken});
  auto r = second.start();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "listen on 127.0.0.1:" + std::to_string(*port) + ": address already in use");

  // Tokens that would need escaping in a URL, a cookie or a header.
  for (const char* bad : {"", "a+b", "a;b", "a b", "a%41", "\xc3\xa9"}) {
    Server s(app, {0, bad});
    EXPECT_FALSE(s.start()) << bad;
  }
  first.stop();
  first.stop();  // harmless
}

}  // namespace
}  // namespace brivanto::server::testing
