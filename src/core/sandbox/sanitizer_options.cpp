// SPDX-License-Identifier: GPL-3.0-or-later
// A helper's sanitizer settings, read by the runtime before main. The filter
// forbids starting a symbolizer and the threads a leak check stops the
// process with, so neither runs; a report ends the helper with a status of
// its own, which the program does not take for a hostile picture.
#include "core/sandbox/serve.h"

#ifdef BRIVANTO_SANITIZED
#define BRIVANTO_STR2(x) #x
#define BRIVANTO_STR(x) BRIVANTO_STR2(x)
#define BRIVANTO_HELPER_SANITIZER_OPTIONS \
  "detect_leaks=0:symbolize=0:exitcode=" BRIVANTO_STR(86)

static_assert(brivanto::sandbox::kSanitizerReportStatus == 86);

extern "C" const char* __asan_default_options() {
  return BRIVANTO_HELPER_SANITIZER_OPTIONS;
}
extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:symbolize=0:exitcode=" BRIVANTO_STR(86);
}
#endif
