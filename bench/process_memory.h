#pragma once
// The process's memory figures the workbook benchmarks report, and the tests that bound what an
// import may take: resident set, its high-water mark, and the heap.

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace peers {

// A /proc/self/status figure in bytes ("VmRSS", "VmHWM").
inline double StatusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':')
            return std::strtod(line.c_str() + length + 1, nullptr) * 1024.0;
    return 0.0;
}

// The resident set's high-water mark starts again from the current resident set.
inline void ResetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Bytes the program holds from malloc right now.
inline double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

}  // namespace peers
