#include "core/thumbs/handle_thumb.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "core/thumbs/cache_paths.h"
#include "core/thumbs/generate.h"
#include "support/semaphore.h"
#include "support/singleflight.h"

namespace brivanto::thumbs {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Both never destroyed: background tasks may still use them while the
// process exits.
Semaphore& thumbGate() {
  static auto* gate = new Semaphore(std::max(1u, std::thread::hardware_concurrency()));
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
    thumbGate().acquire();
    SemaphoreGuard slot(thumbGate());
    if (!exists(*cachePath)) {
      if (auto r = generateThumb(photoPath, *cachePath); !r) return fail(r.error());
    }
    return *cachePath;
  });
  return outcome.result;
}

}  // namespace brivanto::thumbs
