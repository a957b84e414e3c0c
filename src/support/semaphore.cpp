// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/semaphore.h"

namespace brivanto {

Result<void> Semaphore::acquire(const Context& ctx) {
  if (auto err = ctx.err()) return fail(*err);
  if (tryAcquire()) return {};
  // Wake the waiters when the context ends. Registered without holding mu_:
  // an already ended context runs the callback at once on this thread.
  auto id = ctx.onDone([this] {
    std::lock_guard l(mu_);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return free_ > 0 || ctx.done(); });
  bool got = free_ > 0 && !ctx.done();
  if (got) --free_;
  lock.unlock();
  ctx.removeOnDone(id);
  if (!got) return fail(ctx.err().value_or(ErrCanceled));
  return {};
}

void Semaphore::acquire() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return free_ > 0; });
  --free_;
}

bool Semaphore::tryAcquire() {
  std::lock_guard lock(mu_);
  if (free_ == 0) return false;
  --free_;
  return true;
}

void Semaphore::release() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  cv_.notify_all();
}

}  // namespace brivanto
