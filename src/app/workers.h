// Per-call worker pools of the listing and the date scan: up to `maxWorkers`
// threads take positions 0..n-1, in order, from a hand-off queue that the
// calling thread feeds (each put waits until a worker takes the position).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brivanto::app {

// An unbuffered queue of positions: put() returns only once a worker took
// the value, so no position waits in a buffer while workers are busy.
class HandOff {
 public:
  void put(std::size_t value) {
    std::unique_lock lock(mu_);
    slot_ = value;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !slot_.has_value(); });
  }
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    changed_.notify_all();
  }
  // The next position, or nullopt once closed and drained.
  std::optional<std::size_t> take() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return slot_.has_value() || closed_; });
    if (!slot_) return std::nullopt;
    auto v = slot_;
    slot_.reset();
    changed_.notify_all();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::optional<std::size_t> slot_;  // guarded by mu_
  bool closed_ = false;              // guarded by mu_
};

// Runs work(i) for every i in [0, n) on min(n, maxWorkers) threads and
// returns when all of them are done.
template <typename Work>
void forEachPosition(std::size_t n, std::size_t maxWorkers, Work work) {
  if (n == 0) return;
  HandOff queue;
  std::vector<std::jthread> workers;
  std::size_t count = std::min(n, maxWorkers);
  workers.reserve(count);
  for (std::size_t w = 0; w < count; ++w) {
    workers.emplace_back([&] {
      while (auto i = queue.take()) work(*i);
    });
  }
  for (std::size_t i = 0; i < n; ++i) queue.put(i);
  queue.close();
  workers.clear();  // joins
}

// The bound on workers per listing or date scan.
inline constexpr std::size_t kMaxListWorkers = 20;

}  // namespace brivanto::app
