// SPDX-License-Identifier: GPL-3.0-or-later
// The connection stream's file-range send, on a socket pair: the bytes that
// arrive are the range's, also when the socket takes them a piece at a time;
// a peer that went away and a file shorter than announced fail the send.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "server/connection_stream.h"
#include "support/fs.h"
#include "testsupport/temp_folder.h"

namespace brivanto::server {
namespace {

using namespace std::chrono_literals;

// What the HTTP library's sink does with a write: hands the bytes to the
// stream until all are taken, and counts them.
struct LibrarySink {
  explicit LibrarySink(httplib::Stream& stream) {
    sink.write = [this, &stream](const char* data, std::size_t size) {
      std::size_t done = 0;
      while (done < size) {
        ssize_t n = stream.write(data + done, size - done);
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
      }
      counted += size;
      return true;
    };
  }
  httplib::DataSink sink;
  std::size_t counted = 0;
};

std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7919) >> 3);
  return s;
}

std::string readAll(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

class ConnectionStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    content = pattern(3 << 20);
    testsupport::writeFile(dir.file("photo.raw"), content);
    auto opened = fs::openRegularFile(dir.file("photo.raw"));
    ASSERT_TRUE(opened);
    file = std::move(*opened);
  }
  void TearDown() override {
    for (int fd : ends) {
      if (fd >= 0) ::close(fd);
    }
  }
  void closePeer() {
    ::close(ends[1]);
    ends[1] = -1;
  }

  int ends[2] = {-1, -1};
  testsupport::TempFolder dir;
  std::string content;
  fs::Fd file;
};

TEST_F(ConnectionStreamTest, SendsTheRangeAPieceAtATimeWhenTheSocketIsFull) {
  // A small buffer on a non-blocking socket: sendfile takes a piece, then
  // finds no room until the reader catches up.
  int small = 16 * 1024;
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  struct Case {
    std::uint64_t offset, length;
  } cases[] = {{0, content.size()}, {1, 1}, {12345, 2'000'000}, {content.size() - 10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    ConnectionStream stream(ends[0], 5s, 5s);
    LibrarySink out(stream);
    std::string got;
    std::thread reader([&] {
      char buf[4096];
      while (got.size() < c.length) {
        ssize_t n = ::read(ends[1], buf, sizeof buf);
        if (n <= 0) return;
        got.append(buf, static_cast<std::size_t>(n));
      }
    });
    EXPECT_TRUE(stream.writeFileRange(out.sink, file.get(), c.offset, c.length));
    reader.join();
    EXPECT_EQ(out.counted, c.length);  // the library counts the range as written
    EXPECT_TRUE(got == content.substr(c.offset, c.length));
  }
}

TEST_F(ConnectionStreamTest, OtherWritesAroundTheRangeKeepTheirOrder) {
  ConnectionStream stream(ends[0], 5s, 5s);
  ServingOnThisThread serving(stream);
  LibrarySink out(stream);
  ASSERT_TRUE(out.sink.write("head|", 5));
  ASSERT_TRUE(writeFileRange(out.sink, file.get(), 100, 1000));
  ASSERT_TRUE(out.sink.write("|tail", 5));
  ::shutdown(ends[0], SHUT_WR);
  EXPECT_EQ(readAll(ends[1]), "head|" + content.substr(100, 1000) + "|tail");
}

TEST_F(ConnectionStreamTest, WithoutAServingStreamTheRangeIsCopiedThroughTheSink) {
  ASSERT_EQ(currentConnectionStream(), nullptr);
  std::string got;
  httplib::DataSink sink;
  sink.write = [&](const char* data, std::size_t size) {
    got.append(data, size);
    return true;
  };
  EXPECT_TRUE(writeFileRange(sink, file.get(), 70000, 200000));
  EXPECT_TRUE(got == content.substr(70000, 200000));
  EXPECT_FALSE(writeFileRange(sink, file.get(), content.size() - 5, 10));  // past the end
}

TEST_F(ConnectionStreamTest, APeerThatWentAwayFailsTheSendAndRaisesNoSignal) {
  // SIGPIPE as a process has it by default: fatal. The send must not raise it.
  struct sigaction dflt {}, old {};
  dflt.sa_handler = SIG_DFL;
  ASSERT_EQ(::sigaction(SIGPIPE, &dflt, &old), 0);
  closePeer();
  ConnectionStream stream(ends[0], 1s, 1s);
  LibrarySink out(stream);
  EXPECT_FALSE(stream.writeFileRange(out.sink, file.get(), 0, content.size()));
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  ::sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(ConnectionStreamTest, AFileShorterThanAnnouncedFailsTheSend) {
  ConnectionStream stream(ends[0], 5s, 5s);
  LibrarySink out(stream);
  std::string got;
  std::thread reader([&] { got = readAll(ends[1]); });
  // The file shrank after its length was announced.
  ASSERT_EQ(::truncate(dir.file("photo.raw").c_str(), 1000), 0);
  EXPECT_FALSE(stream.writeFileRange(out.sink, file.get(), 0, 5000));
  EXPECT_EQ(out.counted, 0u);
  ::shutdown(ends[0], SHUT_WR);
  reader.join();
  EXPECT_EQ(got, content.substr(0, 1000));  // what there was, then the connection ends
}

}  // namespace
}  // namespace brivanto::server
