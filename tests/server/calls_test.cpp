// SPDX-License-Identifier: GPL-3.0-or-later
// POST /api/call/<Method>: answers, refusals, body limits and overlap.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "fixture.h"

namespace brivanto::server::testing {
namespace {

using CallTest = ServerTest;

TEST_F(CallTest, AnswersAndRefusals) {
  shell.answer(fail("dialog failed"));
  struct Case {
    std::string method, body;
    int status;
    std::string reply;  // exact, or "" to check only that an error text is there
  };
  const Case cases[] = {
      {"GetCopyXMP", "[]", 200, R"({"result":true})"},
      {"SetExportMenuEnabled", "[true]", 200, R"({"result":null})"},
      {"OpenFolderDialog", R"([{"DefaultDirectory":""}])", 200, R"({"error":"dialog failed"})"},
      {"GetCopyXMP", "[1]", 400, ""},             // wrong arity
      {"SetCopyXMP", "[]", 400, ""},              // wrong arity
      {"SetCopyXMP", R"(["yes"])", 400, ""},      // undecodable argument
      {"NoSuchMethod", "[]", 400, ""},            // unknown method
      {"SetCopyXMP", R"({"0":false})", 400, ""},  // not an array
      {"SetCopyXMP", "[false", 400, ""},          // malformed JSON
      {"SetCopyXMP", "", 400, ""},                // no body at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    auto r = call(c.method, c.body);
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    if (c.reply.empty()) {
      EXPECT_TRUE(r->body.starts_with(R"({"error":")")) << r->body;
    } else {
      EXPECT_EQ(r->body, c.reply);
    }
  }
  // None of the refused setter calls reached the settings file; an accepted one does.
  EXPECT_FALSE(std::filesystem::exists(config.settingsFile()));
  auto r = call("SetCopyXMP", "[false]");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"result":null})");
  EXPECT_TRUE(std::filesystem::exists(config.settingsFile()));
}

TEST_F(CallTest, WrongHttpMethodIsRefused) {
  auto r = client().Get("/api/call/GetCopyXMP", auth());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 405);
  EXPECT_EQ(r->get_header_value("Allow"), "POST");
}

TEST_F(CallTest, BodyLimitIs16MiB) {
  constexpr std::size_t limit = std::size_t{16} << 20;
  // Exactly at the limit: an argument array padded with white space.
  std::string atLimit = "[" + std::string(limit - 2, ' ') + "]";
  auto r = call("GetCopyXMP", atLimit);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"result":true})");

  // One byte more, with a Content-Length.
  r = call("SetCopyXMP", "[false" + std::string(limit - 6, ' ') + "]");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_TRUE(r->body.starts_with(R"({"error":")")) << r->body;

  // One byte more, chunked: counted as it arrives.
  RawConnection conn(port);
  ASSERT_TRUE(conn.connected());
  std::string head = "POST /api/call/SetCopyXMP HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nX-Brivanto-Token: " + token + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  ASSERT_TRUE(conn.send(head));
  std::thread sender([&conn] {
    std::string chunk = std::string(1 << 20, ' ');
    std::string framed = "100000\r\n" + chunk + "\r\n";
    for (int i = 0; i < 16; ++i) {
      if (!conn.send(framed)) return;
    }
    conn.send("1\r\n \r\n0\r\n\r\n");
  });
  bool answered = conn.readUntil("\r\n\r\n");
  sender.join();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(conn.received.starts_with("HTTP/1.1 413")) << conn.received.substr(0, 200);

  EXPECT_FALSE(std::filesystem::exists(config.settingsFile()));
}

// Resident memory of this process, in bytes.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(CallTest, DeeplyNestedArgumentsAreRefusedBeforeParsing) {
  const auto nested = [](std::size_t depth) {
    return "[" + std::string(depth, '[') + std::string(depth, ']') + "]";
  };
  const std::string tooDeep = R"({"error":"the arguments nest deeper than 64 levels"})";
  struct Case {
    std::string name, body;
    bool refused;  // for its nesting
  };
  const Case cases[] = {
      {"64 levels", nested(63), false},
      {"65 levels", nested(64), true},
      {"objects count too", "[" + std::string(64, '{') + "]", true},
      {"brackets in strings do not", R"([")" + std::string(200, '[') + R"("[["])", false},
      {"unclosed", std::string(100, '['), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = call("SetCopyXMP", c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->body == tooDeep, c.refused) << r->body;
  }

  // A whole body of "[": parsed, it would take a hundred times its size.
  const std::size_t before = residentBytes();
  auto r = call("SetCopyXMP", std::string((std::size_t{16} << 20) - 1, '['));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, tooDeep);
  const std::size_t after = residentBytes();
  // The body itself, copied a few times on its way (and kept by the
  // sanitizer's quarantine), but no tree built from it.
  EXPECT_LT(after, before + (std::size_t{256} << 20)) << before << " -> " << after;
}

TEST_F(CallTest, ADialogBlocksOnlyItsOwnCall) {
  shell.hold();
  shell.answer(std::string("/photos"));
  auto dialog = std::async(std::launch::async,
                           [&] { return call("OpenFolderDialog", R"([{"DefaultDirectory":""}])"); });
  ASSERT_TRUE(shell.waitEntered(1));

  // The dialog is open: other calls still come back.
  for (int i = 0; i < 3; ++i) {
    auto r = call("GetCopyXMP", "[]");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, R"({"result":true})");
  }
  EXPECT_EQ(dialog.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  shell.release();
  auto r = dialog.get();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"result":"/photos"})");
}

}  // namespace
}  // namespace brivanto::server::testing
