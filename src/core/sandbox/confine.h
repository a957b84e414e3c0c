// SPDX-License-Identifier: GPL-3.0-or-later
// What a decoder helper may still do once it has been handed its socket:
// read the photographs it is given, allocate memory, start threads of its
// own, and write its answers. Everything else ends the helper.
#pragma once

#include <cstdint>

#include "support/error.h"

namespace brivanto::sandbox {

struct Limits {
  // Address space. A hostile picture that makes a decoder allocate without
  // end fails its own allocation instead of filling the machine. Not applied
  // in sanitizer builds, whose shadow memory reserves terabytes.
  std::uint64_t addressSpaceBytes = 2ull << 30;
  // Processor time over the helper's whole life (it retires itself well
  // before, see serve.h), so a decoder caught in a loop dies on its own.
  int cpuSeconds = 600;
};

// Applies the limits, forbids new privileges and installs the system-call
// filter. `socket` is the one descriptor the helper may write its answers to
// besides standard error. Irreversible; call once, before the first request,
// after anything that needs to open a file (time zone, libraries).
Result<void> confine(int socket, const Limits& limits = {});

}  // namespace brivanto::sandbox
