// SPDX-License-Identifier: GPL-3.0-or-later
// Fan-out of events to every connected page (Server-Sent Events). Publishing
// never blocks: each subscriber has its own queue; with no subscriber the
// event is dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace brivanto::server {

class EventHub {
 public:
  virtual ~EventHub() = default;
  // `dataJson` is a JSON array; the page receives {"name":..., "data":[...]}.
  virtual void publish(std::string_view name, const std::string& dataJson) = 0;
  virtual std::size_t subscriberCount() const = 0;
  // Called (on a server thread) whenever a page connects or goes away, with
  // the new number of subscribers.
  virtual void setSubscribersChanged(std::function<void(std::size_t)> fn) = 0;
};

}  // namespace brivanto::server
