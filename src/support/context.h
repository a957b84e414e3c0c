// SPDX-License-Identifier: GPL-3.0-or-later
// Cancellation contexts: background (never ends) and with-cancel. A context
// can be asked whether it ended and why, waited on, or observed through a
// callback that runs once when it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "support/error.h"

namespace brivanto {

// "context canceled"
extern const Error ErrCanceled;

class Context {
 public:
  // Background context: never done. A default-constructed Context is one.
  Context();
  static Context background() { return Context(); }

  // A child that ends when `cancel` is called or when the parent ends.
  // The cancel function may be called many times, from any thread.
  using CancelFunc = std::function<void()>;
  static std::pair<Context, CancelFunc> withCancel(const Context& parent);

  bool done() const;
  // The reason once done (ErrCanceled or the parent's reason); nullopt before.
  std::optional<Error> err() const;
  // Blocks until done.
  void wait() const;
  // Blocks until done or `timeout` passed; true when done.
  bool waitFor(std::chrono::milliseconds timeout) const;

  // Runs `fn` once when the context ends (at once, on this thread, if it has
  // already ended; otherwise on the cancelling thread). The returned id
  // removes the callback with removeOnDone; removal after it ran is harmless.
  // When removeOnDone returns, the callback is not running on another thread
  // and will not run, so what it captured may be freed.
  using CallbackId = std::uint64_t;
  CallbackId onDone(std::function<void()> fn) const;
  void removeOnDone(CallbackId id) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;  // null for background
};

}  // namespace brivanto
