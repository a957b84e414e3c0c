// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes between the program and a decoder helper, over a stream socket.
// A request is a fixed header and the photograph's name, with the open
// photograph passed alongside (SCM_RIGHTS); an answer is a fixed header, an
// error text and the JPEG. Each side checks every field and length of what
// it reads: whatever breaks a rule is refused, and the program treats a
// helper that sent it as failed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/sandbox/job.h"
#include "support/error.h"
#include "support/fs.h"

namespace brivanto::sandbox {

inline constexpr std::size_t kMaxNameBytes = 4096;
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024;
// Far above a full-size development of the largest sensor at viewer quality.
inline constexpr std::uint64_t kMaxAnswerBytes = 256ull << 20;
// Sides of pictures and sensors are below this (image::kMaxImagePixels
// bounds their product far lower).
inline constexpr std::int32_t kMaxSide = 1 << 20;

// The helper's side.
struct ReceivedRequest {
  JobRequest request;
  fs::Fd photo;
};
// The next request; nullopt when the program closed the socket between requests.
Result<std::optional<ReceivedRequest>> receiveRequest(int socket);
// `retiring`: the helper ends after this answer, so it is not given another job.
Result<void> sendAnswer(int socket, const Result<JobAnswer>& answer, bool retiring);

// The program's side.
Result<void> sendRequest(int socket, const JobRequest& request, int photo);

struct Reply {
  Result<JobAnswer> answer = JobAnswer{};  // what the helper answered: the JPEG or its error
  bool retiring = false;
};
// What went wrong with the exchange itself (never with the picture).
enum class WireFault { None, Closed, TimedOut, Malformed, Io };
struct Received {
  WireFault fault = WireFault::None;
  std::string detail;  // with a fault: what was wrong
  Reply reply;         // without one
};
// Reads one answer, waiting until `deadline` at most.
Received receiveAnswer(int socket, std::chrono::steady_clock::time_point deadline);

// The same header and field checks on bytes in memory (the fuzz target's
// entry): a whole answer, or the fault that refuses it.
Received parseAnswer(const std::uint8_t* data, std::size_t size);

}  // namespace brivanto::sandbox
