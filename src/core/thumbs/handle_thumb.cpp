// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/handle_thumb.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "core/thumbs/cache_paths.h"
#include "core/thumbs/generate.h"
#include "support/priority_gate.h"
#include "support/singleflight.h"

namespace brivanto::thumbs {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Both never destroyed: background tasks may still use them while the
// process exits. Thumbnails the page asks for go before pre-generation.
PriorityGate& thumbGate() {
  static auto* gate = new PriorityGate(std::max(1u, std::thread::hardware_concurrency()));
  return *gate;
}

SingleFlight<std::string>& thumbFlights() {
  static auto* group = new SingleFlight<std::string>;
  return *group;
}

}  // namespace

Result<std::string> handleThumb(const std::string& photoPath) {
  auto cachePath = thumbCachePath(photoPath);
  if (!cachePath) return fail(cachePath.error());
  if (exists(*cachePath)) return *cachePath;
  auto outcome = thumbFlights().run(photoPath, [&]() -> Result<std::string> {
    thumbGate().acquireRequest();
    PriorityGateSlot slot(thumbGate(), false);
    if (!exists(*cachePath)) {
      // The page waits for this one: no decode for the score alone.
      if (auto r = generateThumb(photoPath, *cachePath, Scoring::OnlyIfDecoded); !r) return fail(r.error());
    }
    return *cachePath;
  });
  return outcome.result;
}

void handleThumbInBackground(const std::string& photoPath) {
  auto cachePath = thumbCachePath(photoPath);
  if (!cachePath || exists(*cachePath)) return;
  // The slot is taken before joining the group: a task holding a slot never
  // waits for a request's generation, which may itself wait for a slot.
  // When that generation is under way already, there is nothing to do.
  thumbGate().acquireBackground();
  PriorityGateSlot slot(thumbGate(), true);
  (void)thumbFlights().runIfIdle(photoPath, [&]() -> Result<std::string> {
    if (!exists(*cachePath)) {
      if (auto r = generateThumb(photoPath, *cachePath); !r) return fail(r.error());
    }
    return *cachePath;
  });
}

}  // namespace brivanto::thumbs
