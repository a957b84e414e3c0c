// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/pregen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/thumbs/cache_paths.h"
#include "core/thumbs/generate.h"
#include "core/thumbs/handle_thumb.h"
#include "support/thread_priority.h"

namespace brivanto::thumbs {
namespace {

// A fixed set of threads instead of one per path: a folder of thousands of
// frames would otherwise start thousands of threads that only wait for the
// generation gates. The threads are started on first use and live for the
// rest of the process; what is still queued at exit is abandoned with it.
class PreGenerationPool {
 public:
  void add(const std::vector<std::string>& paths) {
    std::lock_guard lock(mu_);
    for (const auto& p : paths) queue_.push_back(p);
    // As many threads as can do work at once: every logical processor may
    // hold a thumbnail slot, at least the generation slots.
    const std::size_t want = std::max<std::size_t>(kGenerationSlots, std::thread::hardware_concurrency());
    for (; threads_ < want; ++threads_) std::thread([this] { work(); }).detach();
    cv_.notify_all();
  }

  void waitIdle() {
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
  }

 private:
  void work() {
    runThisThreadInBackground();
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return !queue_.empty(); });
      std::string path = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      handleThumbInBackground(path);  // outcome dropped: the image server retries on request
      lock.lock();
      --busy_;
      if (queue_.empty() && busy_ == 0) done_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;     // work queued
  std::condition_variable done_;   // queue drained and no task running
  std::deque<std::string> queue_;  // guarded by mu_
  std::size_t threads_ = 0;        // guarded by mu_
  std::size_t busy_ = 0;           // guarded by mu_
};

// Never destroyed: its threads may still run while the process exits.
PreGenerationPool& pool() {
  static auto* p = new PreGenerationPool;
  return *p;
}

}  // namespace

void preGenerateOne(const std::string& path) {
  auto cachePath = thumbCachePath(path);
  if (!cachePath) return;
  struct stat st {};
  if (::stat(cachePath->c_str(), &st) == 0 || errno != ENOENT) return;
  (void)generateThumb(path, *cachePath);
}

void preGenerateInBackground(const std::vector<std::string>& paths) {
  if (!paths.empty()) pool().add(paths);
}

void waitForPreGeneration() {
  pool().waitIdle();
}

}  // namespace brivanto::thumbs
