// SPDX-License-Identifier: GPL-3.0-or-later
// Ties a request context to a LibRaw cancel token.
#pragma once

#include <memory>

#include "core/raw/libraw/brivanto_libraw.h"
#include "support/context.h"

namespace brivanto::raw {

struct TokenFree {
  void operator()(brivanto_libraw_cancel_token* t) const noexcept { brivanto_libraw_cancel_token_free(t); }
};
using TokenPtr = std::unique_ptr<brivanto_libraw_cancel_token, TokenFree>;

// Turns the end of the request context into a LibRaw cancel for as long as
// it lives. Its destructor returns only when the callback can no longer run
// (removeOnDone waits for one in progress), so the token may be freed next.
class CancelWatcher {
 public:
  CancelWatcher(const Context& ctx, brivanto_libraw_cancel_token* token)
      : ctx_(ctx), id_(ctx.onDone([token] { brivanto_libraw_cancel_token_cancel(token); })) {}
  ~CancelWatcher() { ctx_.removeOnDone(id_); }
  CancelWatcher(const CancelWatcher&) = delete;
  CancelWatcher& operator=(const CancelWatcher&) = delete;

 private:
  const Context& ctx_;
  Context::CallbackId id_;
};

}  // namespace brivanto::raw
