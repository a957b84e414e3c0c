// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace brivanto {

// Slots for work that comes from two sides: requests someone waits for and
// background work done ahead of need. A waiting request takes the next free
// slot before any background task, and background tasks together never hold
// more than all slots but one, so a request waits at most for work that is
// already running.
class PriorityGate {
 public:
  enum class Side { Request, Background };
  // Told, under the gate's lock, when a caller starts (+1) and stops (-1)
  // waiting for a slot: a test's view of the queue. It must not call the gate.
  using WaitObserver = std::function<void(Side side, int change)>;

  explicit PriorityGate(std::size_t slots, WaitObserver observer = {})
      : free_(slots == 0 ? 1 : slots), backgroundLimit_(slots > 1 ? slots - 1 : 1), observer_(std::move(observer)) {}
  PriorityGate(const PriorityGate&) = delete;
  PriorityGate& operator=(const PriorityGate&) = delete;

  void acquireRequest();
  void acquireBackground();
  void releaseRequest();
  void releaseBackground();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t free_;                    // guarded by mu_
  const std::size_t backgroundLimit_;
  const WaitObserver observer_;
  std::size_t backgroundHeld_ = 0;      // guarded by mu_
  std::size_t requestsWaiting_ = 0;     // guarded by mu_

  void observe(Side side, int change) {
    if (observer_) observer_(side, change);
  }
};

// Holds one slot of either side for a scope (the slot is already taken).
class PriorityGateSlot {
 public:
  PriorityGateSlot(PriorityGate& gate, bool background) : gate_(&gate), background_(background) {}
  ~PriorityGateSlot() {
    if (background_) gate_->releaseBackground();
    else gate_->releaseRequest();
  }
  PriorityGateSlot(const PriorityGateSlot&) = delete;
  PriorityGateSlot& operator=(const PriorityGateSlot&) = delete;

 private:
  PriorityGate* gate_;
  bool background_;
};

}  // namespace brivanto
