#pragma once
// Room for a big allocation, asked for before it is made. A load that holds a log whole tries
// its largest blocks as a reservation of address space first: when the address space cannot
// take them (a limit on it, RLIMIT_AS), the load is refused as a failed allocation would be, with
// std::bad_alloc, before anything has changed. The sanitizers' allocator ends the program on a
// failed allocation instead of throwing, so this is also what lets such a refusal be tested.

#include <cstddef>

namespace platform {

// Room kept beyond the block itself, for the allocator's own bookkeeping and the small
// allocations that follow it.
inline constexpr std::size_t kAddressSpaceMargin = 1u << 20;

// Throws std::bad_alloc unless `bytes` (and the margin) can be mapped now; maps nothing that
// stays.
void EnsureAddressSpace(std::size_t bytes);

// Every thread that allocates gets a malloc arena of its own, each reserving 64 MB of address
// space; Qt's pooled helper threads (one per core) would take half a gibibyte that way before a
// log is loaded. The big loads run on the UI thread: a program calls this first thing so that
// its threads share two arenas.
void ShareMallocArenas();

}  // namespace platform
