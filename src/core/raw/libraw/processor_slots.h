// SPDX-License-Identifier: GPL-3.0-or-later
// Reusable storage for LibRaw processors.
//
// Every wrapper call builds its own processor and destroys it before it
// returns. The object is large (about 750 KB) and its constructor clears
// most of it, so in fresh memory each call pays a page fault for every
// 4 KiB: measured here, that was over a third of an embedded-preview
// extraction. Keeping the storage between calls makes that cost go away;
// the processor's lifetime is still exactly one call.
#pragma once

#include <libraw/libraw.h>

namespace brivanto::raw::detail {

// A processor built with flags 0 in pooled storage, destroyed (and its
// storage returned) by the destructor.
class PooledProcessor {
 public:
  PooledProcessor();  // throws std::bad_alloc, or whatever LibRaw's constructor throws
  ~PooledProcessor();
  PooledProcessor(const PooledProcessor&) = delete;
  PooledProcessor& operator=(const PooledProcessor&) = delete;

  LibRaw* get() const { return processor_; }
  LibRaw* operator->() const { return processor_; }
  LibRaw& operator*() const { return *processor_; }

 private:
  void* storage_;
  LibRaw* processor_;
};

}  // namespace brivanto::raw::detail
