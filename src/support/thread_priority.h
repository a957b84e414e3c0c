// SPDX-License-Identifier: GPL-3.0-or-later
// Work nobody is waiting for (thumbnails made ahead, a folder's sharpness
// measured) must not take the processors from the window and the page: on a
// two-core machine two such threads would otherwise get as much time as the
// web view drawing the held arrow's next frame.
#pragma once

namespace brivanto {

// The niceness of background threads: they still get every idle cycle.
inline constexpr int kBackgroundNiceness = 10;

// Lowers the calling thread's scheduling priority to background (Linux keeps
// a niceness per thread). Best effort: a refusal leaves it as it was. A
// thread or decoder helper started from such a thread inherits it for good
// (nothing unprivileged can raise it again), which puts a page's job that
// later lands in that helper on a par with the background work, as every
// job was before.
void runThisThreadInBackground();

}  // namespace brivanto
