// SPDX-License-Identifier: GPL-3.0-or-later
// Who gets an answer: Host check, token by header, cookie or query, and the
// cookie bootstrap.
#include <filesystem>

#include "fixture.h"
#include "server/auth.h"
#include "support/log.h"

namespace brivanto::server::testing {
namespace {

using AuthTest = ServerTest;

// Each case is tried on a page path and on a setter call. Every log line is captured to prove the
// token is never written out.
TEST_F(AuthTest, OnlyThisServerWithTheTokenIsAnswered) {
  std::vector<std::string> logged;
  log::setSink([&](std::string_view line) { logged.emplace_back(line); });

  const std::string self = "127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string name, host, header, cookie, query;
    int status;
  };
  // The token is compared whole, so an 8-character prefix fails. The cookie is found among other
  // pairs. The host name is matched without regard to case. The port must be present and equal to
  // this server's.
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
    // Sets Host explicitly, replacing the client's own, so foreign and malformed hosts can be
    // sent.
    httplib::Headers h{{"Host", c.host}};
    if (!c.header.empty()) h.emplace("X-Brivanto-Token", c.header);
    if (!c.cookie.empty()) h.emplace("Cookie", c.cookie);
    // A page request and a setter call meet the same gate.
    auto page = client().Get("/assets/does-not-matter" + c.query, h);
    auto set = client().Post("/api/call/SetCopyXMP" + c.query, h, "[false]", "application/json");
    ASSERT_TRUE(page && set);
    // An admitted page request gets 404 because the path does not exist, which shows it passed the
    // gate; a refused one gets 403.
    EXPECT_EQ(page->status, c.status == 200 ? 404 : 403);
    EXPECT_EQ(set->status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(page->body, "forbidden");
      EXPECT_EQ(set->body, "forbidden");
      // A refused SetCopyXMP must not have run. Removing the file after each case lets the next
      // case start with none.
      EXPECT_FALSE(std::filesystem::exists(config.settingsFile()));
    }
    std::filesystem::remove(config.settingsFile());
  }
  // The event stream is behind the same gate.
  auto events = client().Get("/api/events");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 403);
  EXPECT_EQ(server.events().subscriberCount(), 0u);

  // Reset before the check because the sink holds a reference to logged, which ends with this
  // test.
  log::setSink(nullptr);
  for (const auto& line : logged) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

// A same-origin call succeeds and a preflight without a token gets 403. Neither answer carries any
// Access-Control- header.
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
      // Both spellings are checked because header names keep the case they were sent with.
      EXPECT_FALSE(k.starts_with("Access-Control-") || k.starts_with("access-control-")) << k << ": " << v;
    }
  }
}

// The token reaches the page in its address and is kept as a cookie.
class BootstrapTest : public ServerTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Each parameter becomes the server's token.
  BootstrapTest() : ServerTest(GetParam()) {}
};

TEST_P(BootstrapTest, QueryTokenBecomesCookie) {
  const std::string url = server.pageUrl();
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(url.starts_with(origin + "/?token="));
  // Strips the origin, leaving "/?token=…" as the request path.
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

// "a-b.c_d~e" uses only characters that need no escaping in a URL, cookie or header, and is
// accepted. Compare the refused tokens in ServerStartTest.
INSTANTIATE_TEST_SUITE_P(Tokens, BootstrapTest, ::testing::Values("T0k3n", "a-b.c_d~e"));

// In a browser the page lives on a host name of its own, so the cookie it
// keeps goes to no other port of the loopback and no other instance.
class PageHostTest : public ServerTest {
 protected:
  static constexpr const char* kLabel = "0f3a9c";
  // Port 0 lets start pick a free port. kLabel names the page host, which own() builds as
  // "0f3a9c.localhost:<port>".
  PageHostTest() : ServerTest(Options(0, kToken, kLabel)) {}
  std::string own() const { return std::string(kLabel) + ".localhost:" + std::to_string(port); }
  std::string loopback() const { return "127.0.0.1:" + std::to_string(port); }
};

TEST_F(PageHostTest, TheStartAddressLeadsToThePageHostWhichAloneGetsTheCookie) {
  const std::string url = server.pageUrl();
  ASSERT_EQ(url, "http://" + loopback() + "/?token=" + token);

  // Opened as printed: no cookie on 127.0.0.1, on to the page's own host.
  auto first = client().Get("/?token=" + token, {{"Sec-Fetch-Site", "none"}});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 302);
  EXPECT_EQ(first->get_header_value("Location"), "http://" + own() + "/?token=" + token);
  EXPECT_FALSE(first->has_header("Set-Cookie"));

  // There, the redirect arrives cross-site; the token it carries is enough.
  auto second = client().Get("/?token=" + token, {{"Host", own()}, {"Sec-Fetch-Site", "cross-site"}});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 302);
  EXPECT_EQ(second->get_header_value("Location"), "/");
  const std::string cookie = second->get_header_value("Set-Cookie");
  EXPECT_EQ(cookie, "brivanto_token=" + token + "; HttpOnly; SameSite=Strict; Path=/");  // no Domain

  const std::string pair = cookie.substr(0, cookie.find(';'));
  auto page = client().Get("/", {{"Host", own()}, {"Cookie", pair}, {"Sec-Fetch-Site", "none"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(PageHostTest, OnlyThisInstancesNamesAndOriginsAreAnswered) {
  const std::string cookie = "brivanto_token=" + token;
  const std::string p = std::to_string(port);
  struct Case {
    std::string name;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"page host, cookie", {{"Host", own()}, {"Cookie", cookie}}, 200},
      {"page host, upper case", {{"Host", "0F3A9C.LocalHost:" + p}, {"Cookie", cookie}}, 200},
      {"page origin", {{"Host", own()}, {"Cookie", cookie}, {"Origin", "http://" + own()}}, 200},
      {"header to 127.0.0.1", {{"Host", loopback()}, {"X-Brivanto-Token", token}}, 200},
      {"another label", {{"Host", "0f3a9d.localhost:" + p}, {"Cookie", cookie}}, 403},
      {"page host, other port",
       {{"Host", std::string(kLabel) + ".localhost:" + std::to_string(port + 1)}, {"Cookie", cookie}},
       403},
      {"another instance's origin",
       {{"Host", own()}, {"Cookie", cookie}, {"Origin", "http://0f3a9d.localhost:" + p}},
       403},
      {"127.0.0.1 origin on the page host",
       {{"Host", own()}, {"Cookie", cookie}, {"Origin", "http://127.0.0.1:" + std::to_string(port + 1)}},
       403},
      {"cookie, cross-site", {{"Host", own()}, {"Cookie", cookie}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {"page host, no credential", {{"Host", own()}}, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = client().Post("/api/call/GetCopyXMP", c.headers, "[]", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (c.status == 403) {
      // Every refused answer also closes the connection.
      EXPECT_EQ(r->get_header_value("Connection"), "close");
    }
  }
}

// Accepted labels are 1 to 63 characters of lower-case letters, digits and inner hyphens; the
// 64-character one fails. A server given a name with a dot as its label refuses to start.
TEST(PageLabelTest, OneDnsLabelOfLowerCaseLettersDigitsAndHyphens) {
  for (const char* good :
       {"a", "0f3a9c", "a-b", "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0"}) {
    EXPECT_TRUE(auth::validLabel(good)) << good;
  }
  for (const char* bad : {"", "-a", "a-", "A", "a.b", "a_b", "a b",
                          "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01"}) {
    EXPECT_FALSE(auth::validLabel(bad)) << bad;
  }
  TempConfig config;
  app::App app{std::make_unique<FakeFileManager>()};
  Server s(app, Options(0, kToken, "evil.example"));
  EXPECT_FALSE(s.start());
}

TEST(ServerStartTest, RefusesAPortInUseAndBadTokens) {
  TempConfig config;
  app::App app{std::make_unique<FakeFileManager>()};
  // Port 0 makes start pick a port and return it, and the second server then asks for that same
  // port.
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
