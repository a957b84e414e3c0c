// SPDX-License-Identifier: GPL-3.0-or-later
// The event hub behind GET /api/events: one queue per connected page, so
// publishing never waits for a page.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/event_hub.h"

namespace brivanto::server {

// One Server-Sent Events message: `data: {"name":...,"data":[...]}` and a
// blank line; a multi-line `dataJson` becomes several data lines.
std::string formatEvent(std::string_view name, std::string_view dataJson);

class SseHub final : public EventHub {
 public:
  class Subscriber {
   public:
    struct Batch {
      std::string text;     // queued messages, ready to send
      bool closed = false;  // the hub ended this stream: send `text`, then finish
    };
    // Waits up to `timeout` for messages or the end of the stream.
    Batch next(std::chrono::milliseconds timeout);

   private:
    friend class SseHub;
    void push(const std::string& message);
    void close();

    std::mutex mu_;
    std::condition_variable cv_;
    std::string pending_;  // guarded by mu_
    bool closed_ = false;  // guarded by mu_
  };

  // A new stream, or nullptr once the hub is closed or holds its maximum.
  std::shared_ptr<Subscriber> subscribe();
  // Idempotent.
  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
  // Ends every stream; later subscriptions are refused.
  void close();
  // After close(): waits up to `timeout` for the streams to finish; true
  // when none is left.
  bool waitUntilEmpty(std::chrono::milliseconds timeout);

  void publish(std::string_view name, const std::string& dataJson) override;
  std::size_t subscriberCount() const override;
  void setSubscribersChanged(std::function<void(std::size_t)> fn) override;

  // Each stream holds a server thread; past this many, new pages are refused
  // so bound calls always find a thread.
  static constexpr std::size_t kMaxSubscribers = 32;
  // Queued bytes a page may fall behind before its stream is ended (it
  // reconnects and carries on with new events).
  static constexpr std::size_t kMaxQueuedBytes = 8 << 20;

 private:
  void notifyChanged();

  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;             // guarded by mu_
  bool closed_ = false;                                              // guarded by mu_
  std::condition_variable left_;                                     // a subscriber left
  std::shared_ptr<const std::function<void(std::size_t)>> changed_;  // guarded by mu_
  // Serialises change notifications, so the last one reports the final count.
  std::mutex notifyMu_;
};

}  // namespace brivanto::server
