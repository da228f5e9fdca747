#pragma once
// The 8-byte header that starts every record log under Save/: an int32 counter and the float
// depth of the record whose arrival created the file (or the fixed point of the next stretch).

#include <cstddef>
#include <cstdint>

struct LogHeader {
    int32_t counter = 0;
    float depth = 0.0f;

    static constexpr std::size_t kSize = 8;

    bool operator==(const LogHeader&) const = default;
};

void WriteLogHeader(const LogHeader& header, uint8_t* out8);
LogHeader ReadLogHeader(const uint8_t* in8);
