// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes between the program and a helper: what one side writes the
// other reads back whole, and whatever breaks a rule is refused.
#include "core/sandbox/wire.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace brivanto::sandbox {
namespace {

// A connected AF_UNIX stream pair. closeEnd marks the end -1 so the destructor does not close it a
// second time.
struct SocketPair {
  int ends[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  ~SocketPair() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  void closeEnd(int i) {
    ::close(ends[i]);
    ends[i] = -1;
  }
};

// Reads until read returns 0 or an error, so the writing end must already be closed or this
// blocks.
std::vector<std::uint8_t> readAll(int fd) {
  std::vector<std::uint8_t> out;
  std::uint8_t buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  return out;
}

// The bytes sendAnswer writes.
std::vector<std::uint8_t> encoded(const Result<JobAnswer>& answer, bool retiring = false) {
  // The sending end is closed right after the answer, so readAll sees end of file and returns
  // exactly the answer's bytes.
  SocketPair s;
  EXPECT_TRUE(sendAnswer(s.ends[0], answer, retiring));
  s.closeEnd(0);
  return readAll(s.ends[1]);
}

// JPEG start bytes plus every optional fact set, so each header field carries a value.
JobAnswer sample() {
  JobAnswer a;
  a.bytes = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  a.width = 256;
  a.height = 171;
  a.score = 12.5;
  a.capturedMs = 1714572202123;
  return a;
}

TEST(Wire, AnAnswerReadsBackAsItWasWritten) {
  struct Case {
    const char* name;
    Result<JobAnswer> answer;
    bool retiring;
  };
  JobAnswer bare;
  // Cases cover a full answer, an empty one with no facts, an error with quotes in its text, and
  // the retiring flag on the last answer.
  const std::vector<Case> cases = {
      {"picture with facts", sample(), false},
      {"no bytes, no facts", bare, false},
      {"error", fail("render RAW preview from \"x.cr2\": data corrupted"), false},
      {"last answer before retiring", sample(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = encoded(c.answer, c.retiring);
    // The whole buffer is parsed at once, so any fault reflects only the bytes written.
    const Received got = parseAnswer(bytes.data(), bytes.size());
    ASSERT_EQ(got.fault, WireFault::None) << got.detail;
    EXPECT_EQ(got.reply.retiring, c.retiring);
    ASSERT_EQ(got.reply.answer.has_value(), c.answer.has_value());
    // An error answer carries only its message, which must come back verbatim.
    if (!c.answer) {
      EXPECT_EQ(got.reply.answer.error().message(), c.answer.error().message());
      continue;
    }
    EXPECT_EQ(got.reply.answer->bytes, c.answer->bytes);
    EXPECT_EQ(got.reply.answer->width, c.answer->width);
    EXPECT_EQ(got.reply.answer->height, c.answer->height);
    EXPECT_EQ(got.reply.answer->score, c.answer->score);
    EXPECT_EQ(got.reply.answer->capturedMs, c.answer->capturedMs);
  }
}

// Field offsets of the answer header: magic 0, status 4, flags 8, width 12,
// height 16, text length 20, score 24, capture time 32, answer length 40.
template <typename T>
void put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(Wire, AMalformedAnswerIsRefused) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    WireFault fault;
  };
  // Status 7 and flag bit 9 are outside the known values. Status 1 with text length 0 is an error
  // with no text. A length claiming more than follows, or a missing last byte, counts as Closed,
  // like a peer that stopped early. One extra byte is Malformed.
  const std::vector<Case> cases = {
      {"wrong magic", [](auto& b) { b[0] ^= 1; }, WireFault::Malformed},
      {"unknown status", [](auto& b) { put<std::uint32_t>(b, 4, 7); }, WireFault::Malformed},
      {"unknown flag", [](auto& b) { put<std::uint32_t>(b, 8, 1u << 9); }, WireFault::Malformed},
      {"negative width", [](auto& b) { put<std::int32_t>(b, 12, -1); }, WireFault::Malformed},
      {"huge height", [](auto& b) { put<std::int32_t>(b, 16, kMaxSide + 1); }, WireFault::Malformed},
      {"score not a number",
       [](auto& b) { put<double>(b, 24, std::numeric_limits<double>::quiet_NaN()); }, WireFault::Malformed},
      {"text in a good answer", [](auto& b) { put<std::uint32_t>(b, 20, 1); }, WireFault::Malformed},
      {"text over the limit",
       [](auto& b) { put<std::uint32_t>(b, 20, static_cast<std::uint32_t>(kMaxMessageBytes + 1)); },
       WireFault::Malformed},
      {"answer over the limit", [](auto& b) { put<std::uint64_t>(b, 40, kMaxAnswerBytes + 1); },
       WireFault::Malformed},
      {"error without its text", [](auto& b) { put<std::uint32_t>(b, 4, 1); }, WireFault::Malformed},
      {"longer than what follows", [](auto& b) { put<std::uint64_t>(b, 40, 1000); }, WireFault::Closed},
      {"cut short", [](auto& b) { b.pop_back(); }, WireFault::Closed},
      {"bytes after the answer", [](auto& b) { b.push_back(0); }, WireFault::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a fresh encoding, after confirming the unspoilt bytes parse.
    auto bytes = encoded(sample());
    ASSERT_EQ(parseAnswer(bytes.data(), bytes.size()).fault, WireFault::None);
    c.spoil(bytes);
    EXPECT_EQ(parseAnswer(bytes.data(), bytes.size()).fault, c.fault);
  }
}

TEST(Wire, ARequestBringsItsPhotograph) {
  SocketPair s;
  char name[] = "/tmp/brivanto-wire-XXXXXX";
  // The temporary file is unlinked at once, so only the descriptor reaches it. It is passed along
  // with the request.
  const int photo = ::mkstemp(name);
  ASSERT_GE(photo, 0);
  ::unlink(name);
  // A name with spaces and quotes must arrive unchanged.
  const JobRequest sent{Job::ViewerImage, Format::TIFF, 2048, "/photos/a \"b\".tif"};
  ASSERT_TRUE(sendRequest(s.ends[0], sent, photo));
  auto got = receiveRequest(s.ends[1]);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->has_value());
  const ReceivedRequest& r = **got;
  EXPECT_EQ(r.request.job, sent.job);
  EXPECT_EQ(r.request.format, sent.format);
  EXPECT_EQ(r.request.maxSide, sent.maxSide);
  EXPECT_EQ(r.request.name, sent.name);
  // The received descriptor has its own number, so identity is checked by inode.
  struct stat a {}, b {};
  ASSERT_EQ(::fstat(photo, &a), 0);
  ASSERT_EQ(::fstat(r.photo.get(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  ::close(photo);

  // The program closing the socket between requests ends the helper's loop.
  s.closeEnd(0);
  // Closing the other end reads as success with an empty optional, not as an error.
  auto end = receiveRequest(s.ends[1]);
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->has_value());
}

// Writes `bytes` as one message, with `photo` passed alongside unless it is -1.
void sendRaw(int socket, const std::vector<std::uint8_t>& bytes, int photo) {
  // The whole buffer goes out in one sendmsg. When `photo` is given, it rides along as a single
  // SCM_RIGHTS descriptor in a control buffer aligned for cmsghdr.
  iovec iov{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  if (photo >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &photo, sizeof photo);
  }
  ASSERT_EQ(::sendmsg(socket, &msg, 0), static_cast<ssize_t>(bytes.size()));
}

TEST(Wire, ABrokenRequestIsRefused) {
  // A request's bytes as sendRequest writes them (the descriptor is dropped
  // by read()). Offsets: magic 0, job 4, format 8, size 12, name length 16.
  SocketPair capture;
  // Descriptor 0 stands in as the photo. readAll drops the passed descriptor, so `bytes` holds
  // only the request's data.
  ASSERT_TRUE(sendRequest(capture.ends[0], JobRequest{Job::Thumbnail, Format::PNG, 0, "a.png"}, 0));
  capture.closeEnd(0);
  const auto bytes = readAll(capture.ends[1]);

  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    bool withPhoto;
    bool accepted;
  };
  // Format 0 is refused, as is a name length of 200 against the 5 bytes of "a.png". Cutting to 10
  // bytes leaves the header before the size field. "no descriptor" is the whole request sent
  // without its photo.
  const std::vector<Case> cases = {
      {"whole", [](auto&) {}, true, true},
      {"no descriptor", [](auto&) {}, false, false},
      {"unknown job", [](auto& b) { put<std::uint32_t>(b, 4, 99); }, true, false},
      {"unknown format", [](auto& b) { put<std::uint32_t>(b, 8, 0); }, true, false},
      {"negative size", [](auto& b) { put<std::int32_t>(b, 12, -5); }, true, false},
      {"name longer than the rest", [](auto& b) { put<std::uint32_t>(b, 16, 200); }, true, false},
      {"header cut short", [](auto& b) { b.resize(10); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto spoilt = bytes;
    c.spoil(spoilt);
    SocketPair s;
    // Descriptor 0 is passed again for each case. The sending end is then closed, so
    // receiveRequest sees one message and then end of file.
    sendRaw(s.ends[0], spoilt, c.withPhoto ? 0 : -1);
    s.closeEnd(0);
    auto got = receiveRequest(s.ends[1]);
    // Accepted means success holding a request. A refusal may come back as an error or as an empty
    // optional, and the check does not tell them apart.
    EXPECT_EQ(got && got->has_value(), c.accepted);
  }
}

}  // namespace
}  // namespace brivanto::sandbox
