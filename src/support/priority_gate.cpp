// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/priority_gate.h"

namespace brivanto {

void PriorityGate::acquireRequest() {
  std::unique_lock lock(mu_);
  // Counted before waiting, so every background acquirer stays blocked while any request waits,
  // even with a slot free.
  ++requestsWaiting_;
  observe(Side::Request, +1);
  cv_.wait(lock, [&] { return free_ > 0; });
  --requestsWaiting_;
  observe(Side::Request, -1);
  --free_;
}

void PriorityGate::acquireBackground() {
  std::unique_lock lock(mu_);
  observe(Side::Background, +1);
  cv_.wait(lock, [&] { return free_ > 0 && requestsWaiting_ == 0 && backgroundHeld_ < backgroundLimit_; });
  observe(Side::Background, -1);
  --free_;
  ++backgroundHeld_;
}

void PriorityGate::releaseRequest() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  // All waiters wake because request and background predicates differ; a single notify might reach
  // a background waiter that cannot proceed.
  cv_.notify_all();
}

void PriorityGate::releaseBackground() {
  {
    std::lock_guard lock(mu_);
    ++free_;
    // Lets another background task pass the backgroundLimit_ check.
    --backgroundHeld_;
  }
  cv_.notify_all();
}

}  // namespace brivanto
