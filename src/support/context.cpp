// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace brivanto {

const Error ErrCanceled("context canceled");

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;                                      // guarded by mu
  std::optional<Error> err;                               // guarded by mu
  std::map<CallbackId, std::function<void()>> callbacks;  // guarded by mu
  CallbackId nextId = 1;                                  // guarded by mu
  bool firing = false;                                    // guarded by mu
  std::thread::id firingThread;                           // guarded by mu
  std::shared_ptr<State> parent;                          // keeps the parent's state alive
  CallbackId parentCallback = 0;

  void finish(const Error& reason) {
    std::map<CallbackId, std::function<void()>> run;
    {
      std::lock_guard lock(mu);
      if (done) return;
      done = true;
      err = reason;
      run.swap(callbacks);
      firing = true;
      firingThread = std::this_thread::get_id();
    }
    cv.notify_all();
    for (auto& [id, fn] : run) fn();
    {
      std::lock_guard lock(mu);
      firing = false;
    }
    cv.notify_all();
  }
};

Context::Context() = default;

std::pair<Context, Context::CancelFunc> Context::withCancel(const Context& parent) {
  auto state = std::make_shared<State>();
  std::weak_ptr<State> weak = state;
  if (parent.state_) {
    state->parent = parent.state_;
    state->parentCallback = parent.onDone([weak, p = parent.state_.get()] {
      if (auto s = weak.lock()) {
        std::optional<Error> reason;
        {
          std::lock_guard lock(p->mu);
          reason = p->err;
        }
        s->finish(reason.value_or(ErrCanceled));
      }
    });
  }
  CancelFunc cancel = [weak] {
    if (auto s = weak.lock()) {
      s->finish(ErrCanceled);
      // Detach from the parent so a long-lived parent does not collect
      // callbacks of children that are long gone.
      if (s->parent) Context(s->parent).removeOnDone(s->parentCallback);
    }
  };
  return {Context(state), cancel};
}

bool Context::done() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mu);
  return state_->done;
}

std::optional<Error> Context::err() const {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  return state_->err;
}

void Context::wait() const {
  if (!state_) {
    // A background context never ends.
    std::mutex m;
    std::unique_lock lock(m);
    std::condition_variable cv;
    cv.wait(lock, [] { return false; });
    return;
  }
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->done; });
}

bool Context::waitFor(std::chrono::milliseconds timeout) const {
  if (!state_) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->done; });
}

Context::CallbackId Context::onDone(std::function<void()> fn) const {
  if (!state_) return 0;  // never called
  {
    std::lock_guard lock(state_->mu);
    if (!state_->done) {
      CallbackId id = state_->nextId++;
      state_->callbacks.emplace(id, std::move(fn));
      return id;
    }
  }
  fn();
  return 0;
}

void Context::removeOnDone(CallbackId id) const {
  if (!state_ || id == 0) return;
  std::unique_lock lock(state_->mu);
  state_->callbacks.erase(id);
  // Once this returns the callback is neither running nor due, so the caller
  // may free what it captured.
  if (state_->firing && state_->firingThread != std::this_thread::get_id()) {
    state_->cv.wait(lock, [&] { return !state_->firing; });
  }
}

}  // namespace brivanto
