// SPDX-License-Identifier: GPL-3.0-or-later
// Waits for SIGINT or SIGTERM. Handlers are installed for the waiter's
// lifetime; whichever thread the kernel picks only writes a byte to a pipe.
// main blocks both signals before any thread starts; the constructor
// unblocks them on its own thread once the handlers are in place, so a
// signal that came earlier is not lost and does not kill the process.
#pragma once

#include <optional>

#include "support/error.h"

namespace brivanto::shell::browser {

class QuitSignal {
 public:
  QuitSignal();
  ~QuitSignal();  // restores the previous dispositions
  QuitSignal(const QuitSignal&) = delete;
  QuitSignal& operator=(const QuitSignal&) = delete;

  // Fails when the pipe or the handlers could not be set up.
  Result<void> ready() const;
  // Blocks until one of the signals arrives; returns its number. After the
  // first one the default action is back, so a second Ctrl+C ends the process
  // even if shutting down hangs.
  int wait();

 private:
  int fds_[2] = {-1, -1};
  bool installed_ = false;
  std::optional<Error> setupError_;
};

}  // namespace brivanto::shell::browser
