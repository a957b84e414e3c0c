// SPDX-License-Identifier: GPL-3.0-or-later
// The event stream: queued events as they come, a comment line when idle.
#include <chrono>
#include <memory>

#include "server/routes.h"

namespace brivanto::server::routes {
namespace {

// A closed page is noticed only when a write fails, so something is written
// about every second.
constexpr std::chrono::milliseconds kHeartbeat{1000};
constexpr std::string_view kHeartbeatLine = ": ping\n\n";

}  // namespace

void eventStream(SseHub& hub, httplib::Response& res) {
  std::shared_ptr<SseHub::Subscriber> sub = hub.subscribe();
  if (!sub) {
    text(res, 503, "no event stream available");
    return;
  }
  res.status = 200;
  res.set_header("Cache-Control", "no-cache");
  // Exactly "text/event-stream": the library leaves that type uncompressed
  // and unbuffered.
  res.set_chunked_content_provider(
      "text/event-stream",
      [sub](std::size_t, httplib::DataSink& sink) {
        SseHub::Subscriber::Batch batch = sub->next(kHeartbeat);
        std::string_view out = batch.text;
        if (out.empty() && !batch.closed) out = kHeartbeatLine;
        if (!out.empty() && !sink.write(out.data(), out.size())) return false;
        if (batch.closed) sink.done();
        return true;
      },
      // Runs however the response ends: a failed write, the end of the
      // stream or the server stopping.
      [&hub, sub](bool) { hub.unsubscribe(sub); });
}

}  // namespace brivanto::server::routes
