// SPDX-License-Identifier: GPL-3.0-or-later
// A decoder helper's answer is read like any other untrusted input: a
// helper a hostile photograph took over may write anything on its socket.
#include <cstdint>

#include "core/sandbox/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)brivanto::sandbox::parseAnswer(data, size);
  return 0;
}
