// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace brivanto {

// Sets the allocator up for a program that handles many medium blocks (RAW
// previews and LibRaw work areas of a few hundred KB): glibc's default hands
// such blocks back to the system on every free and faults them in again on
// the next call, which costs more than the work itself. Blocks of 1 MiB and
// more (decoded photos) are still mapped and returned at once. Call first
// thing in main, before any thread starts.
void tuneAllocator();

// Hands memory the allocator keeps free back to the system. A large request
// leaves its small blocks (a parsed tree of many nodes) spread over the
// heaps of the thread that served it, where glibc keeps them; call after one.
void releaseFreeMemory();

}  // namespace brivanto
