// SPDX-License-Identifier: GPL-3.0-or-later
// Making thumbnails ahead of need.
#pragma once

#include <string>
#include <vector>

namespace brivanto::thumbs {

// Makes the thumbnail of `path` on this thread when it is not cached yet;
// every failure is ignored (the image server tries again on request).
void preGenerateOne(const std::string& path);

// Queues one background task per path (in order, duplicates kept) and
// returns at once. Each task runs handleThumbInBackground, which gives way to
// thumbnails the page asks for; tasks are never cancelled and run on a
// small process-wide pool of threads.
void preGenerateInBackground(const std::vector<std::string>& paths);

// Blocks until every queued task has finished (for tests and tools).
void waitForPreGeneration();

}  // namespace brivanto::thumbs
