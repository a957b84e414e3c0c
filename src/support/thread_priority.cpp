// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace brivanto {

void runThisThreadInBackground() {
  // PRIO_PROCESS with a thread id reads and sets that thread alone. A thread
  // already further back (the whole program started with nice) stays there.
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, self);
  if (errno != 0 || now >= kBackgroundNiceness) return;
  (void)setpriority(PRIO_PROCESS, self, kBackgroundNiceness);
}

}  // namespace brivanto
