// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sandbox/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace brivanto::sandbox {
namespace {

constexpr std::uint32_t kRequestMagic = 0x51525642;  // "BVRQ"
constexpr std::uint32_t kAnswerMagic = 0x41525642;   // "BVRA"

// Bits of AnswerHeader::flags. readAnswer refuses an answer with any bit outside kKnownFlags set.
enum AnswerFlags : std::uint32_t {
  kRetiring = 1u << 0,
  kHasScore = 1u << 1,
  kHasCaptured = 1u << 2,
};
constexpr std::uint32_t kKnownFlags = kRetiring | kHasScore | kHasCaptured;

// Fields in the machine's own order: both ends are the same program's build
// on the same machine.
struct RequestHeader {
  std::uint32_t magic;
  std::uint32_t job;
  std::uint32_t format;
  std::int32_t maxSide;
  // The number of name bytes that follow the header, with no terminator. Both ends cap it at
  // kMaxNameBytes.
  std::uint32_t nameLength;
  // Always sent as 0 and never checked on receipt.
  std::uint32_t reserved;
};

// Sent as raw bytes, then followed by messageLength bytes of error text and payloadLength bytes of
// payload. score and capturedMs count only when their flag is set.
struct AnswerHeader {
  std::uint32_t magic;
  std::uint32_t status;  // 0: the JPEG follows; 1: an error text follows
  std::uint32_t flags;
  std::int32_t width;
  std::int32_t height;
  std::uint32_t messageLength;
  double score;
  std::int64_t capturedMs;
  std::uint64_t payloadLength;
};

// The range test relies on Job's values running without gaps from Thumbnail to PreviewRange. A job
// added after PreviewRange must move this bound.
bool knownJob(std::uint32_t v) {
  return v >= static_cast<std::uint32_t>(Job::Thumbnail) && v <= static_cast<std::uint32_t>(Job::PreviewRange);
}
bool knownFormat(std::uint32_t v) {
  return v >= static_cast<std::uint32_t>(Format::RAW) && v <= static_cast<std::uint32_t>(Format::HEIF);
}

// Loops because a stream send may take fewer bytes than asked. MSG_NOSIGNAL turns a closed peer
// into an EPIPE error rather than a SIGPIPE.
Result<void> writeAll(int socket, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(socket, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::wrap("send", Error::fromErrno(errno)));
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Reads exactly `size` bytes into `dst`; the fault when it cannot.
using ReadExact = std::function<WireFault(void* dst, std::size_t size, std::string& detail)>;

Received refused(WireFault fault, std::string detail) {
  Received r;
  r.fault = fault;
  r.detail = std::move(detail);
  return r;
}

// Shared by receiveAnswer, which reads a socket against a deadline, and parseAnswer, which reads a
// buffer. Both get the same checks. Every header field is checked before any body byte is read, so
// no length is trusted before it is bounded.
Received readAnswer(const ReadExact& read) {
  std::string detail;
  AnswerHeader h{};
  if (auto f = read(&h, sizeof h, detail); f != WireFault::None) return refused(f, detail);
  if (h.magic != kAnswerMagic) return refused(WireFault::Malformed, "bad header");
  if (h.status > 1) return refused(WireFault::Malformed, "unknown status");
  if ((h.flags & ~kKnownFlags) != 0) return refused(WireFault::Malformed, "unknown flags");
  if (h.width < 0 || h.height < 0 || h.width > kMaxSide || h.height > kMaxSide)
    return refused(WireFault::Malformed, "size out of range");
  if (h.messageLength > kMaxMessageBytes) return refused(WireFault::Malformed, "error text too long");
  if (h.payloadLength > kMaxAnswerBytes) return refused(WireFault::Malformed, "answer too long");
  // A NaN, infinite or negative score is refused only when the flags claim a score is present.
  if ((h.flags & kHasScore) && !(std::isfinite(h.score) && h.score >= 0))
    return refused(WireFault::Malformed, "score out of range");
  const bool ok = h.status == 0;
  // For example, status 0 with messageLength 5 is refused as an error text in an answer. Status 1
  // with messageLength 0, or with payloadLength 10, is refused as an error without its text.
  if (ok ? h.messageLength != 0 : (h.messageLength == 0 || h.payloadLength != 0))
    return refused(WireFault::Malformed, ok ? "error text in an answer" : "error without its text");

  std::string message(h.messageLength, '\0');
  if (auto f = read(message.data(), message.size(), detail); f != WireFault::None) return refused(f, detail);
  // Grown as the bytes arrive, so a claimed length alone allocates nothing.
  std::vector<std::uint8_t> bytes;
  // A claimed payload of 10 MiB is read in steps of 4, 4 and 2 MiB. A helper that claims that much
  // and then closes after one byte has cost at most 4 MiB.
  constexpr std::size_t kStep = 4u << 20;
  while (bytes.size() < h.payloadLength) {
    const std::size_t at = bytes.size();
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, h.payloadLength - at));
    bytes.resize(at + step);
    if (auto f = read(bytes.data() + at, step, detail); f != WireFault::None) return refused(f, detail);
  }

  Received r;
  // The retiring flag is passed on for error answers as well as successful ones.
  r.reply.retiring = (h.flags & kRetiring) != 0;
  if (!ok) {
    r.reply.answer = fail(Error(std::move(message)));
    return r;
  }
  JobAnswer a;
  a.bytes = std::move(bytes);
  a.width = h.width;
  a.height = h.height;
  if (h.flags & kHasScore) a.score = h.score;
  if (h.flags & kHasCaptured) a.capturedMs = h.capturedMs;
  r.reply.answer = std::move(a);
  return r;
}

}  // namespace

Result<void> sendRequest(int socket, const JobRequest& request, int photo) {
  // Checked before the cast to 32 bits below, so a length never wraps.
  if (request.name.size() > kMaxNameBytes) return fail("decoder request: name too long");
  RequestHeader h{kRequestMagic,
                  static_cast<std::uint32_t>(request.job),
                  static_cast<std::uint32_t>(request.format),
                  request.maxSide,
                  static_cast<std::uint32_t>(request.name.size()),
                  0};
  std::vector<char> message(sizeof h + request.name.size());
  std::memcpy(message.data(), &h, sizeof h);
  std::memcpy(message.data() + sizeof h, request.name.data(), request.name.size());

  // The descriptor rides on the first byte; a short send leaves the rest for send().
  iovec iov{message.data(), message.size()};
  // The photo descriptor goes as SCM_RIGHTS data with room for exactly one int. It arrives with
  // the first bytes, which is where receiveRequest looks for it.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &photo, sizeof photo);
  ssize_t n;
  do {
    n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(Error::wrap("send to decoder helper", Error::fromErrno(errno)));
  // Only n bytes went with the descriptor. The rest, if any, follow through writeAll without a
  // descriptor.
  return writeAll(socket, message.data() + n, message.size() - static_cast<std::size_t>(n));
}

// Reads the header with recvmsg in a loop, so descriptors are seen on every chunk. The control
// buffer holds four, so surplus ones are received, closed and counted rather than lost unseen.
Result<std::optional<ReceivedRequest>> receiveRequest(int socket) {
  RequestHeader h{};
  fs::Fd photo;
  int extra = 0;  // descriptors beyond the one expected
  std::size_t got = 0;
  while (got < sizeof h) {
    iovec iov{reinterpret_cast<char*>(&h) + got, sizeof h - got};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC makes each received descriptor close-on-exec.
    ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::wrap("receive request", Error::fromErrno(errno)));
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        // Only a descriptor that arrives with the header's first bytes becomes the photo. A second
        // one, or one on a later chunk, is closed and counted, and the request then fails.
        if (photo.get() < 0 && got == 0) {
          photo = fs::Fd(fd);
        } else {
          ::close(fd);
          ++extra;
        }
      }
    }
    // End of file before any byte is a clean end between requests and yields an empty optional.
    // End of file partway through the header is an error.
    if (n == 0) {
      if (got == 0) return std::optional<ReceivedRequest>{};
      return fail("receive request: cut short");
    }
    // MSG_CTRUNC means the kernel dropped descriptors that did not fit. They count as extra, so
    // the request fails.
    if ((msg.msg_flags & MSG_CTRUNC) != 0) ++extra;
    got += static_cast<std::size_t>(n);
  }
  // The fields are checked only once the whole header is in, and the name length is bounded before
  // the name is allocated.
  if (h.magic != kRequestMagic) return fail("receive request: bad header");
  if (!knownJob(h.job) || !knownFormat(h.format)) return fail("receive request: unknown job");
  if (h.maxSide < 0 || h.maxSide > kMaxSide) return fail("receive request: size out of range");
  if (h.nameLength > kMaxNameBytes) return fail("receive request: name too long");
  if (photo.get() < 0 || extra != 0) return fail("receive request: expected one descriptor");
  ReceivedRequest r;
  r.request.job = static_cast<Job>(h.job);
  r.request.format = static_cast<Format>(h.format);
  r.request.maxSide = h.maxSide;
  r.request.name.resize(h.nameLength);
  // The name comes by plain read after the header, since no descriptor is expected with it.
  for (std::size_t at = 0; at < r.request.name.size();) {
    ssize_t n = ::read(socket, r.request.name.data() + at, r.request.name.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("receive request: cut short");
    at += static_cast<std::size_t>(n);
  }
  r.photo = std::move(photo);
  return std::optional<ReceivedRequest>(std::move(r));
}

Result<void> sendAnswer(int socket, const Result<JobAnswer>& answer, bool retiring) {
  AnswerHeader h{};
  h.magic = kAnswerMagic;
  h.flags = retiring ? std::uint32_t{kRetiring} : 0u;
  std::string message;
  const std::vector<std::uint8_t>* bytes = nullptr;
  if (!answer) {
    h.status = 1;
    message = answer.error().message();
    // readAnswer refuses an error with an empty text, so a default text takes its place.
    if (message.empty()) message = "decode failed";
    // Cut to the limit the receiver enforces, so a long error text still arrives as a valid
    // answer.
    if (message.size() > kMaxMessageBytes) message.resize(kMaxMessageBytes);
  } else {
    // An oversized payload becomes an error answer instead, so the program still receives a header
    // it accepts.
    if (answer->bytes.size() > kMaxAnswerBytes) return sendAnswer(socket, fail("answer too long"), retiring);
    bytes = &answer->bytes;
    h.width = answer->width;
    h.height = answer->height;
    if (answer->score) {
      h.flags |= kHasScore;
      h.score = *answer->score;
    }
    if (answer->capturedMs) {
      h.flags |= kHasCaptured;
      h.capturedMs = *answer->capturedMs;
    }
    h.payloadLength = bytes->size();
  }
  h.messageLength = static_cast<std::uint32_t>(message.size());
  if (auto r = writeAll(socket, &h, sizeof h); !r) return r;
  if (auto r = writeAll(socket, message.data(), message.size()); !r) return r;
  if (bytes != nullptr) return writeAll(socket, bytes->data(), bytes->size());
  return {};
}

Received receiveAnswer(int socket, std::chrono::steady_clock::time_point deadline) {
  return readAnswer([&](void* dst, std::size_t size, std::string& detail) {
    auto* p = static_cast<char*>(dst);
    while (size > 0) {
      // Rounded up to whole milliseconds. With 0.4 ms left, poll waits 1 ms rather than 0, and the
      // deadline test ends the wait on the next pass.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return WireFault::TimedOut;
      pollfd pfd{socket, POLLIN, 0};
      // Each poll waits at most 60 s, and the remaining time is worked out again on every pass.
      const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
      if (ready < 0) {
        if (errno == EINTR) continue;
        detail = std::strerror(errno);
        return WireFault::Io;
      }
      // A poll that times out only loops, and the deadline test at the top decides when to stop.
      if (ready == 0) continue;
      ssize_t n = ::read(socket, p, size);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        // A reset connection is treated like end of file: the helper is gone, and its wait status
        // tells why.
        if (errno == ECONNRESET) return WireFault::Closed;
        detail = std::strerror(errno);
        return WireFault::Io;
      }
      if (n == 0) return WireFault::Closed;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return WireFault::None;
  });
}

// Parses one complete answer held in a buffer. Running out of bytes counts as Closed, and bytes
// left over after the answer count as Malformed.
Received parseAnswer(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  Received r = readAnswer([&](void* dst, std::size_t n, std::string&) {
    // Written as size - at < n, which cannot overflow the way at + n could.
    if (size - at < n) return WireFault::Closed;
    if (n > 0) std::memcpy(dst, data + at, n);
    at += n;
    return WireFault::None;
  });
  if (r.fault == WireFault::None && at != size) return refused(WireFault::Malformed, "bytes after the answer");
  return r;
}

}  // namespace brivanto::sandbox
