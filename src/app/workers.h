// SPDX-License-Identifier: GPL-3.0-or-later
// Per-call worker pools of the listing and the date scan: up to `maxWorkers`
// threads take positions 0..n-1 in order until none is left.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace brivanto::app {

// Runs work(i) for every i in [0, n) on min(n, maxWorkers) threads and
// returns when all of them are done. Positions are handed out by one atomic
// counter, in order: a queue that the calling thread feeds would cost two
// thread switches per frame, more than the stat or small read a frame needs.
template <typename Work>
void forEachPosition(std::size_t n, std::size_t maxWorkers, Work work) {
  if (n == 0) return;
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> workers;
  std::size_t count = std::min(n, maxWorkers);
  workers.reserve(count);
  for (std::size_t w = 0; w < count; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) work(i);
    });
  }
  workers.clear();  // joins
}

// The bound on workers per listing or date scan.
inline constexpr std::size_t kMaxListWorkers = 20;

}  // namespace brivanto::app
