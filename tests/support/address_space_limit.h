#pragma once
// Runs a piece of a test in a forked child whose address space may grow by only a little more
// than it had: an allocation bigger than that fails there (and kills the child, with or without
// the sanitizers), so a test shows that a load refused a huge file without allocating for it.
// The limit is counted from the child's own mapped size, which under the address sanitizer
// already holds its shadow reservations.

#include "child_process.h"
#include "sparse_file.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace testenv {

// The exit code that says the limit did not take (an allocation of twice the headroom still
// succeeded), so the test would prove nothing.
inline constexpr int kAddressSpaceLimitNotEffective = 99;

// body's exit code, run in a child that may map at most headroom more bytes; -1 when the child
// died (an allocation beyond the limit does that).
inline int ExitCodeUnderAddressSpaceLimit(std::size_t headroom, const std::function<int()>& body)
{
    return ExitCodeInChild([&] {
        unsigned long long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%llu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages == 0)
            return kAddressSpaceLimitNotEffective;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        const rlimit lowered{limit, limit};
        if (::setrlimit(RLIMIT_AS, &lowered) != 0)
            return kAddressSpaceLimitNotEffective;
        void* probe = ::mmap(nullptr, 2 * headroom, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe != MAP_FAILED)
            return kAddressSpaceLimitNotEffective;
        return body();
    });
}

}  // namespace testenv
