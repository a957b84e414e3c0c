// SPDX-License-Identifier: GPL-3.0-or-later
// A real server on loopback around an App with a fake shell, and a raw
// socket for what an HTTP client library would hide.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "server/server.h"

namespace brivanto::server::testing {

// The token every ServerTest uses unless a test passes its own; the helpers send it back in
// X-Brivanto-Token.
inline constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// chooseFolder blocks while `hold` is set, until release().
class FakeShell : public app::Shell {
 public:
  void emit(std::string_view, std::string) override {}
  // Each entry is counted and announced before blocking, so waitEntered also sees calls that are
  // still held; the call returns whatever answer() last stored, an empty string by default.
  Result<std::string> chooseFolder(const app::FolderDialogOptions&) override {
    std::unique_lock lock(mu_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return !hold_; });
    return answer_;
  }
  void refreshMenu() override {}
  app::ShellInfo info() const override { return {true, true}; }

  // Only calls that enter after hold() block; release() wakes every held call at once.
  void hold() {
    std::lock_guard lock(mu_);
    hold_ = true;
  }
  void release() {
    std::lock_guard lock(mu_);
    hold_ = false;
    cv_.notify_all();
  }
  // True once at least n calls have entered chooseFolder in total, counting ones still blocked;
  // false after ten seconds.
  bool waitEntered(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= n; });
  }
  void answer(Result<std::string> a) {
    std::lock_guard lock(mu_);
    answer_ = std::move(a);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool hold_ = false;
  int entered_ = 0;
  Result<std::string> answer_ = std::string();
};

class FakeFileManager : public desktop::FileManager {
 public:
  Result<void> Reveal(const Context&, const std::string&) override { return {}; }
};

// $XDG_CONFIG_HOME and $HOME point into a temporary folder.
struct TempConfig {
  std::string dir;
  // mkdtemp fills in the XXXXXX in place, so tmpl must be a writable buffer. The environment is
  // set here because config is the first member of ServerTest and is built before the App and
  // Server read it.
  TempConfig() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivanto-server-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);
  }
  // remove_all deletes the folder with everything the test wrote under it.
  ~TempConfig() { std::filesystem::remove_all(dir); }
  std::string settingsFile() const { return dir + "/config/Brivanto/settings.json"; }
};

class ServerTest : public ::testing::Test {
 protected:
  // start() reports the port actually in use, and SetUp stores it in port.
  explicit ServerTest(std::string token = kToken) : ServerTest(Options(0, token)) {}
  // token is initialized before server because it is declared first, so it is copied before
  // options is moved away.
  explicit ServerTest(Options options) : token(options.token), server(app, std::move(options)) {}

  // The App is started with the fake shell before the server listens; a failed start ends the test
  // with the error's message.
  void SetUp() override {
    app.startup(shell, Context::background());
    auto p = server.start();
    ASSERT_TRUE(p.has_value()) << p.error().message();
    port = *p;
  }

  // Each call makes a fresh client, so no connection is shared between requests or threads.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(std::chrono::seconds(30));
    return c;
  }
  httplib::Headers auth() const { return {{"X-Brivanto-Token", token}}; }
  // POSTs a JSON body to /api/call/<method> with the token header.
  httplib::Result call(const std::string& method, const std::string& body) const {
    return client().Post("/api/call/" + method, auth(), body, "application/json");
  }

  // Declaration order matters: config changes the environment first, and server is built from app,
  // which must already exist.
  TempConfig config;
  FakeShell shell;
  app::App app{std::make_unique<FakeFileManager>()};
  std::string token;
  Server server;
  int port = 0;
};

// Waits up to ten seconds for `cond`.
inline bool eventually(const std::function<bool()>& cond) {
  // The condition is polled every 5 ms and checked once more after the deadline, so one that turns
  // true at the last moment still counts.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

class RawConnection {
 public:
  // connected() reports only whether connect succeeded; the socket's own result is not checked.
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // send may write only part of the data, so it loops on the rest; MSG_NOSIGNAL turns a closed
  // peer into a false result instead of SIGPIPE.
  bool send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Waits up to ten seconds for more bytes; false when none came.
  bool readMore() {
    pollfd p{fd_, POLLIN, 0};
    // A single poll and recv of at most 64 KiB; zero bytes or an error marks closedByPeer.
    if (::poll(&p, 1, 10000) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closedByPeer = true;
      return false;
    }
    received.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // True when the peer has closed (or reset) the connection; consumes
  // nothing that is not already received.
  bool closedNow() {
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout makes this a check, not a wait. Zero from recv is an orderly close, and any
    // error but EAGAIN or EWOULDBLOCK counts as a reset.
    if (::poll(&p, 1, 0) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) received.append(buf, static_cast<std::size_t>(n));
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  // Reads until everything received so far contains `needle`, the peer
  // closes, or ten seconds pass. True when `needle` was seen.
  bool readUntil(std::string_view needle) {
    // The deadline is fixed once, so the whole wait stays within ten seconds however many chunks
    // arrive. The needle is searched in all of received, so one split across chunks still matches,
    // and one already there returns at once.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.find(needle) == std::string::npos) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[65536];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // On close, whatever arrived before it still decides the result.
      if (n <= 0) {
        closedByPeer = true;
        return received.find(needle) != std::string::npos;
      }
      received.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // fd_ is set to -1 after closing, so a later call or the destructor does not close it again.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Everything read is kept in order; tests clear it themselves when they want to look only at
  // later bytes.
  std::string received;
  bool closedByPeer = false;

 private:
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace brivanto::server::testing
