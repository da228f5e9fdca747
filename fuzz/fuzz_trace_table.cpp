// Feeds arbitrary bytes to the trajectory table reader: it must never read past the end,
// allocate by an untrusted count, or keep a row it did not read completely.

#include "shared/survey_station.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TraceReadResult result = ReadTraceTableBytes(std::span<const uint8_t>(data, size));
    // Every row kept came from its bytes: 4 bytes per cell count at least.
    if (result.rows.size() * kTraceColumns * 4 > size)
        std::abort();
    for (const auto& row : result.rows)
        for (const auto& cell : row)
            if (cell.size() > kTraceCellMaxUnits)
                std::abort();
    if (!result.ok && result.error.empty())
        std::abort();
    return 0;
}
