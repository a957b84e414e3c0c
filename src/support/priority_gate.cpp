#include "support/priority_gate.h"

namespace brivanto {

void PriorityGate::acquireRequest() {
  std::unique_lock lock(mu_);
  ++requestsWaiting_;
  cv_.wait(lock, [&] { return free_ > 0; });
  --requestsWaiting_;
  --free_;
}

void PriorityGate::acquireBackground() {
  std::unique_lock lock(mu_);
  ++backgroundWaiting_;
  cv_.wait(lock, [&] { return free_ > 0 && requestsWaiting_ == 0 && backgroundHeld_ < backgroundLimit_; });
  --backgroundWaiting_;
  --free_;
  ++backgroundHeld_;
}

void PriorityGate::releaseRequest() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  cv_.notify_all();
}

void PriorityGate::releaseBackground() {
  {
    std::lock_guard lock(mu_);
    ++free_;
    --backgroundHeld_;
  }
  cv_.notify_all();
}

std::size_t PriorityGate::requestsWaiting() {
  std::lock_guard lock(mu_);
  return requestsWaiting_;
}

std::size_t PriorityGate::backgroundWaiting() {
  std::lock_guard lock(mu_);
  return backgroundWaiting_;
}

}  // namespace brivanto
