#pragma once
// Counts every operator new of the program by replacing the global new/delete pair. A
// replacement may not be inline: include this in exactly one file of a program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace benchsupport {

inline std::atomic<uint64_t> g_allocations{0};

// operator new calls since the start of the program.
inline uint64_t Allocations()
{
    return g_allocations.load(std::memory_order_relaxed);
}

}  // namespace benchsupport

// Out of line, so the compiler does not see malloc meet a delete expression.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    benchsupport::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}

__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
