// SPDX-License-Identifier: GPL-3.0-or-later
// An event hub that records what is published and lets a test connect and
// disconnect pages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "server/event_hub.h"

namespace brivanto::shell::testing {

class FakeEventHub : public server::EventHub {
 public:
  struct Event {
    std::string name, data;
  };

  void publish(std::string_view name, const std::string& dataJson) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(name), dataJson});
    published_.notify_all();
  }
  std::size_t subscriberCount() const override {
    std::lock_guard lock(mu_);
    return pages_;
  }
  void setSubscribersChanged(std::function<void(std::size_t)> fn) override {
    std::lock_guard lock(mu_);
    changed_ = std::move(fn);
  }

  // Like the server: the callback runs outside the hub's lock.
  void setPages(std::size_t n) {
    std::function<void(std::size_t)> fn;
    {
      std::lock_guard lock(mu_);
      pages_ = n;
      fn = changed_;
    }
    if (fn) fn(n);
  }

  // Waits until `count` events were published; false after 10 s.
  bool waitForEvents(std::size_t count) {
    std::unique_lock lock(mu_);
    return published_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  bool hasCallback() const {
    std::lock_guard lock(mu_);
    return static_cast<bool>(changed_);
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable published_;
  std::vector<Event> events_;
  std::size_t pages_ = 0;
  std::function<void(std::size_t)> changed_;
};

}  // namespace brivanto::shell::testing
