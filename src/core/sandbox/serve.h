// SPDX-License-Identifier: GPL-3.0-or-later
// A decoder helper's life: take the socket the program gave it, confine
// itself, then answer one request after another until the program closes
// the socket.
#pragma once

#include <functional>

#include "core/sandbox/confine.h"
#include "core/sandbox/job.h"
#include "support/error.h"

namespace brivanto::sandbox {

// The descriptor a helper finds its socket on (the program puts it there).
inline constexpr int kHelperSocket = 3;

// In sanitizer builds a helper ends with this status after a sanitizer
// report (set by sanitizer_options.cpp), which the program then refuses to
// overlook.
inline constexpr int kSanitizerReportStatus = 86;

// One job on the open photograph `photo`, which the caller closes.
using JobRunner = std::function<Result<JobAnswer>(const JobRequest& request, int photo)>;

// The whole of a helper's main: closes every inherited descriptor but the
// standard ones and the socket, runs `prepare` (what must happen before
// confinement, such as reading the time zone), confines itself and serves.
// After `retireAfterCpuSeconds` of processor time it answers once more and
// ends, so the program starts a fresh one long before the processor-time
// limit could kill it mid-decode. The exit status: 0 when the program
// closed the socket, else 1.
int helperMain(const JobRunner& run, const std::function<void()>& prepare, const Limits& limits = {},
               int retireAfterCpuSeconds = 300);

}  // namespace brivanto::sandbox
