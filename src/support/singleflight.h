// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/error.h"

namespace brivanto {

// Collapses concurrent calls with the same key into one execution; every
// caller receives that execution's result. `shared` tells whether the result
// went to more than one caller.
template <typename T>
class SingleFlight {
 public:
  struct Outcome {
    Result<T> result;
    bool shared;
  };

  // Told, under the group's lock, each time a caller starts waiting for an
  // execution already in flight for `key` (a test's view of the waiting
  // callers). It must not call back into the group.
  using JoinObserver = std::function<void(const std::string& key)>;

  explicit SingleFlight(JoinObserver onJoin = {}) : onJoin_(std::move(onJoin)) {}

  Outcome run(const std::string& key, const std::function<Result<T>()>& fn) {
    std::unique_lock lock(mu_);
    if (auto it = calls_.find(key); it != calls_.end()) {
      std::shared_ptr<Call> call = it->second;
      ++call->dups;
      if (onJoin_) onJoin_(key);
      call->cv.wait(lock, [&] { return call->finished; });
      return {*call->result, true};
    }
    return lead(key, fn, lock);
  }

  // Runs `fn` as `run` does when no call for `key` is in progress; otherwise
  // returns nothing at once instead of waiting for that call.
  std::optional<Outcome> runIfIdle(const std::string& key, const std::function<Result<T>()>& fn) {
    std::unique_lock lock(mu_);
    if (calls_.contains(key)) return std::nullopt;
    return lead(key, fn, lock);
  }

 private:
  Outcome lead(const std::string& key, const std::function<Result<T>()>& fn, std::unique_lock<std::mutex>& lock) {
    auto call = std::make_shared<Call>();
    calls_[key] = call;
    lock.unlock();
    Result<T> r = invoke(fn);
    lock.lock();
    call->result.emplace(std::move(r));
    call->finished = true;
    calls_.erase(key);
    call->cv.notify_all();
    return {*call->result, call->dups > 0};
  }

  struct Call {
    std::condition_variable cv;
    bool finished = false;
    int dups = 0;
    std::optional<Result<T>> result;
  };
  static Result<T> invoke(const std::function<Result<T>()>& fn) {
    try {
      return fn();
    } catch (const std::exception& e) {
      return fail(std::string("panic: ") + e.what());
    }
  }
  const JoinObserver onJoin_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Call>> calls_;  // guarded by mu_
};

}  // namespace brivanto
