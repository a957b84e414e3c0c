// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/sse_hub.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace brivanto::server {

// The name goes through the JSON library so quotes and control characters are escaped; the replace
// handler swaps invalid UTF-8 for U+FFFD instead of throwing. An empty dataJson becomes "[]",
// while any other dataJson is inserted as given.
std::string formatEvent(std::string_view name, std::string_view dataJson) {
  std::string payload = "{\"name\":";
  payload += nlohmann::json(std::string(name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  payload += ",\"data\":";
  payload += dataJson.empty() ? std::string_view("[]") : dataJson;
  payload += '}';
  // A raw line break can only be whitespace between JSON tokens; the event
  // stream treats CR, LF and CRLF as line ends, so each line gets its own
  // "data:" field and the page reads the lines joined by LF.
  std::string out = "data: ";
  out.reserve(payload.size() + 16);
  for (char c : payload) {
    // A raw CR turns into a space rather than a line end, so it adds no empty data line. JSON
    // keeps the same meaning because a raw CR can only sit between tokens.
    if (c == '\r') {
      out += ' ';
    } else if (c == '\n') {
      // For example, {"data":[1,LF2]} becomes "data: {...[1," followed by "data: 2]}".
      out += "\ndata: ";
    } else {
      out += c;
    }
  }
  // The blank line ends the event, and the page receives it only then.
  out += "\n\n";
  return out;
}

SseHub::Subscriber::Batch SseHub::Subscriber::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // A timeout also ends the wait, so the batch can come back with empty text and closed false. The
  // swap empties the queue, so no message is handed out twice.
  cv_.wait_for(lock, timeout, [&] { return !pending_.empty() || closed_; });
  Batch b;
  b.text.swap(pending_);
  b.closed = closed_;
  return b;
}

void SseHub::Subscriber::push(const std::string& message) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    // For example, with 8 MiB minus 10 bytes already queued, a 20-byte message closes the stream
    // and drops the queue. Later pushes then return early, and next() reports closed with empty
    // text.
    if (pending_.size() + message.size() > kMaxQueuedBytes) {
      // The page stopped reading: end its stream rather than grow without bound.
      closed_ = true;
      pending_.clear();
    } else {
      pending_ += message;
    }
  }
  // The notify runs after the lock is released, so the woken reader does not block on mu_ straight
  // away.
  cv_.notify_one();
}

void SseHub::Subscriber::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_one();
}

std::shared_ptr<SseHub::Subscriber> SseHub::subscribe() {
  auto sub = std::make_shared<Subscriber>();
  {
    std::lock_guard lock(mu_);
    if (closed_ || subscribers_.size() >= kMaxSubscribers) return nullptr;
    subscribers_.push_back(sub);
  }
  // This runs outside mu_: notifyChanged takes mu_ itself, and the callback may publish into this
  // hub.
  notifyChanged();
  return sub;
}

void SseHub::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  {
    std::lock_guard lock(mu_);
    auto it = std::find(subscribers_.begin(), subscribers_.end(), subscriber);
    if (it == subscribers_.end()) return;
    subscribers_.erase(it);
  }
  // Wakes waitUntilEmpty, which is waiting for the list to drain.
  left_.notify_all();
  subscriber->close();
  notifyChanged();
}

void SseHub::close() {
  std::vector<std::shared_ptr<Subscriber>> subs;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Streams are closed from a copy without holding mu_. They stay listed until their readers
    // unsubscribe, and waitUntilEmpty waits for that.
    subs = subscribers_;
  }
  for (auto& s : subs) s->close();
}

bool SseHub::waitUntilEmpty(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return left_.wait_for(lock, timeout, [&] { return subscribers_.empty(); });
}

void SseHub::publish(std::string_view name, const std::string& dataJson) {
  std::vector<std::shared_ptr<Subscriber>> subs;
  {
    std::lock_guard lock(mu_);
    if (subscribers_.empty()) return;  // nobody listens: dropped
    subs = subscribers_;
  }
  // The event is formatted once, and the same text is appended to every queue.
  std::string message = formatEvent(name, dataJson);
  for (auto& s : subs) s->push(message);
}

std::size_t SseHub::subscriberCount() const {
  std::lock_guard lock(mu_);
  return subscribers_.size();
}

void SseHub::setSubscribersChanged(std::function<void(std::size_t)> fn) {
  // An empty function is stored as nullptr, so notifyChanged skips it. The shared_ptr keeps a
  // callback alive while another thread replaces it mid-call.
  auto p = fn ? std::make_shared<const std::function<void(std::size_t)>>(std::move(fn)) : nullptr;
  std::lock_guard lock(mu_);
  changed_ = std::move(p);
}

void SseHub::notifyChanged() {
  // notifyMu_ is held while the callback runs, so a callback that calls subscribe or unsubscribe
  // would lock it a second time.
  std::lock_guard serial(notifyMu_);
  std::shared_ptr<const std::function<void(std::size_t)>> fn;
  std::size_t count;
  {
    std::lock_guard lock(mu_);
    fn = changed_;
    count = subscribers_.size();
  }
  if (fn) (*fn)(count);
}

}  // namespace brivanto::server
