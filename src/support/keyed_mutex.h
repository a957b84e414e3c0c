// SPDX-License-Identifier: GPL-3.0-or-later
// One mutex per key, made when first needed and dropped when nobody holds or
// waits for it, so locking one file never waits for another.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace brivanto {

class KeyedMutex {
  struct Entry {
    std::mutex mu;
    std::size_t users = 0;  // guarded by KeyedMutex::mu_
  };

 public:
  // Holds the key's mutex until it goes.
  class Guard {
   public:
    Guard(KeyedMutex& owner, std::string key);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    KeyedMutex& owner_;
    std::string key_;
    Entry* entry_;
  };

  Guard lock(std::string key) { return Guard(*this, std::move(key)); }

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;  // guarded by mu_
};

inline KeyedMutex::Guard::Guard(KeyedMutex& owner, std::string key) : owner_(owner), key_(std::move(key)) {
  {
    std::lock_guard lock(owner_.mu_);
    auto& slot = owner_.entries_[key_];
    if (!slot) slot = std::make_unique<Entry>();
    ++slot->users;
    entry_ = slot.get();
  }
  entry_->mu.lock();
}

inline KeyedMutex::Guard::~Guard() {
  entry_->mu.unlock();
  std::lock_guard lock(owner_.mu_);
  if (--entry_->users == 0) owner_.entries_.erase(key_);
}

}  // namespace brivanto
