#include "platform/address_space.h"

#include <cstdint>
#include <malloc.h>
#include <new>
#include <sys/mman.h>

namespace platform {

void EnsureAddressSpace(std::size_t bytes)
{
    if (bytes > SIZE_MAX - kAddressSpaceMargin)
        throw std::bad_alloc();
    // An inaccessible, unreserved mapping takes address space and nothing else.
    const std::size_t size = bytes + kAddressSpaceMargin;
    void* room = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        throw std::bad_alloc();
    ::munmap(room, size);
}

void ShareMallocArenas()
{
    ::mallopt(M_ARENA_MAX, 2);
}

}  // namespace platform
