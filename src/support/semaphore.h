// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "support/context.h"
#include "support/error.h"

namespace brivanto {

// Counting semaphore whose acquire gives up when a context ends.
class Semaphore {
 public:
  explicit Semaphore(std::size_t slots) : free_(slots) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Takes a slot, or returns the context's error if it ends first.
  Result<void> acquire(const Context& ctx);
  void acquire();
  bool tryAcquire();
  void release();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t free_;  // guarded by mu_
};

// Holds one slot for a scope.
class SemaphoreGuard {
 public:
  explicit SemaphoreGuard(Semaphore& s) : s_(&s) {}  // slot already taken
  ~SemaphoreGuard() {
    if (s_) s_->release();
  }
  SemaphoreGuard(const SemaphoreGuard&) = delete;
  SemaphoreGuard& operator=(const SemaphoreGuard&) = delete;

 private:
  Semaphore* s_;
};

}  // namespace brivanto
