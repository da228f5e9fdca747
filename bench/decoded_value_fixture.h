#pragma once
// The decoded values the list and record benchmarks feed: codes 16 to 54 in turn (no LWD code,
// the ones without a rule give time-only rows), every tenth a survey value. The time is left to
// the caller.

#include "core/telemetry/pulse_code.h"

#include <cstddef>
#include <cstdint>

namespace benchsupport {

inline _uPulseCode DecodedValue(std::size_t i)
{
    _uPulseCode r;
    r.code = static_cast<uint8_t>(16 + i % 39);
    r.value = static_cast<float>(i % 3600) / 10.0f;
    r.resolution = 0.1f;
    r.flags = i % 10 == 0 ? 1 : 0;
    return r;
}

}  // namespace benchsupport
