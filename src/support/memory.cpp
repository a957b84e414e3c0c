// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brivanto {

void tuneAllocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  // Grow and shrink the heap in steps of 4 MiB, so a call's blocks do not
  // move the heap's top back and forth.
  mallopt(M_TOP_PAD, 4 << 20);
#endif
}

void releaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace brivanto
