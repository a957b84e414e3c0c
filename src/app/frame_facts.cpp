// SPDX-License-Identifier: GPL-3.0-or-later
// Sharpness and capture times for the strip: cached records at once, the
// rest measured by two background workers and announced in batches.
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/app.h"
#include "app/json_codec.h"
#include "core/thumbs/frame_facts.h"
#include "support/thread_priority.h"

namespace brivanto::app {
namespace {

FrameFact factOf(const std::string& path, const thumbs::FrameFacts& f) {
  return FrameFact{path, true, f.score, f.capturedMs};
}

}  // namespace

class App::FactsQueue {
 public:
  explicit FactsQueue(const App& app) : app_(app) {
    // Two workers: a measurement is one small decode, and the thumbnails
    // being made at the same time need the other processors.
    for (int i = 0; i < 2; ++i) workers_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
  ~FactsQueue() {
    for (auto& w : workers_) w.request_stop();
    cv_.notify_all();
  }

  // The latest request goes first, in its own order: the page asks for
  // the frames it is about to show. A path already waiting moves to its new
  // place; one being measured is not queued again.
  void add(const std::vector<std::string>& paths) {
    {
      std::lock_guard lock(mu_);
      for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        if (measuring_.contains(*it)) continue;
        if (auto at = waiting_.find(*it); at != waiting_.end()) queue_.erase(at->second);
        queue_.push_front(*it);
        waiting_[*it] = queue_.begin();
      }
    }
    cv_.notify_all();
  }

 private:
  void work(std::stop_token stop) {
    runThisThreadInBackground();
    std::vector<FrameFact> batch;
    auto sent = std::chrono::steady_clock::now();
    for (;;) {
      std::string path;
      {
        std::unique_lock lock(mu_);
        // Whatever is measured goes out once the queue runs dry.
        if (queue_.empty() && !batch.empty()) {
          lock.unlock();
          flush(batch);
          lock.lock();
        }
        if (!cv_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
        path = std::move(queue_.front());
        queue_.pop_front();
        waiting_.erase(path);
        measuring_.insert(path);
      }
      batch.push_back(factOf(path, thumbs::frameFacts(path)));
      {
        std::lock_guard lock(mu_);
        measuring_.erase(path);
      }
      // Batches of up to 32, at least every quarter second: thousands of
      // single events would cost the page more than the measuring.
      if (batch.size() >= 32 || std::chrono::steady_clock::now() - sent > std::chrono::milliseconds(250)) {
        flush(batch);
        sent = std::chrono::steady_clock::now();
      }
    }
  }

  void flush(std::vector<FrameFact>& batch) {
    codec::Json data = codec::Json::array();
    data.push_back(codec::encode(batch));
    app_.emit("frames:facts", data.dump(-1, ' ', false, codec::Json::error_handler_t::replace));
    batch.clear();
  }

  const App& app_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  // Guarded by mu_: the paths waiting, in order, with where each waits (a
  // re-request of a whole folder moves each in constant time), and those
  // being measured.
  std::list<std::string> queue_;
  std::unordered_map<std::string, std::list<std::string>::iterator> waiting_;
  std::unordered_set<std::string> measuring_;
  std::vector<std::jthread> workers_;  // last: joined before the queue goes
};

App::~App() = default;

std::vector<FrameFact> App::GetFrameFacts(const std::vector<std::string>& paths) {
  std::vector<FrameFact> out;
  out.reserve(paths.size());
  std::vector<std::string> missing;
  for (const auto& path : paths) {
    if (auto cached = thumbs::cachedFacts(path)) {
      out.push_back(factOf(path, *cached));
    } else {
      out.push_back(FrameFact{path, false, std::nullopt, std::nullopt});
      missing.push_back(path);
    }
  }
  if (!missing.empty()) {
    std::call_once(factsStarted_, [&] { facts_ = std::make_shared<FactsQueue>(*this); });
    facts_->add(missing);
  }
  return out;
}

}  // namespace brivanto::app
