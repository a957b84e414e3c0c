// SPDX-License-Identifier: GPL-3.0-or-later
// The program's decoder helpers: at most a few processes, started on first
// need and kept for the next job. A job takes an idle helper, hands it the
// open photograph and waits for its answer. A helper that dies, sends what
// the wire refuses, outlives the job's time or whose job is cancelled is
// killed and reaped, and the job fails; the next job starts a new helper.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/sandbox/job.h"
#include "support/context.h"
#include "support/error.h"
#include "support/semaphore.h"

namespace brivanto::sandbox {

class DecoderPool {
 public:
  // `helperPath`: the helper executable (decoderHelperPath() for the
  // program's own); at most `size` helpers live at once.
  DecoderPool(std::string helperPath, std::size_t size);
  // Kills and reaps every helper; no job may be running.
  ~DecoderPool();
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // Runs `request` on `photo` (the caller keeps it open) in a helper. Waits
  // for a helper while all are busy. Fails with the context's error when it
  // ends first (the helper doing the job is killed), and with the helper's
  // error text, or what became of the helper, otherwise.
  Result<JobAnswer> run(const Context& ctx, const JobRequest& request, int photo,
                        std::chrono::milliseconds timeout);

  // Called on the job's thread with the helper's pid each time a job has
  // been handed to a helper (to log it, or for a test to kill it there).
  // Set before any job runs.
  void setJobObserver(std::function<void(pid_t helper)> observer) { observer_ = std::move(observer); }

  // Starts helpers until `count` are idle (at most the pool's size), so the
  // first jobs do not wait for a start.
  Result<void> warmUp(std::size_t count);

  struct Helper;

 private:
  Result<std::unique_ptr<Helper>> take();
  void giveBack(std::unique_ptr<Helper> helper);
  // Reaps the helper (killing it first when `kill`); its wait status.
  int discard(std::unique_ptr<Helper> helper, bool kill);

  const std::string helperPath_;
  std::function<void(pid_t)> observer_;
  const std::size_t size_;
  Semaphore busy_;  // one slot per helper that may run a job
  std::mutex mu_;
  std::vector<std::unique_ptr<Helper>> idle_;  // guarded by mu_
  std::size_t alive_ = 0;                      // guarded by mu_; idle, busy or starting
};

// The helper installed with the program: <dir>/../lib/brivanto/brivanto-decoder
// for the running executable's <dir>, else <dir>/brivanto-decoder (a build
// tree). Found through /proc/self/exe, never through PATH or the environment.
// When neither is there, the first: starting it fails, and so does each job.
std::string decoderHelperPath();

}  // namespace brivanto::sandbox
