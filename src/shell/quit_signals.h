// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM end a run cleanly. main blocks them before any thread
// starts (every thread inherits the mask); a shell unblocks them on the
// thread that handles them once its handlers are in place, so a signal sent
// in between waits instead of killing the process.
#pragma once

#include <signal.h>

namespace brivanto::shell {

inline sigset_t quitSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

inline void blockQuitSignals() {
  sigset_t set = quitSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

inline void unblockQuitSignals() {
  sigset_t set = quitSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace brivanto::shell
