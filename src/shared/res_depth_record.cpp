/*
 * Copies each field to or from a fixed byte offset, so the stored layout does not depend on the
 * compiler's struct padding. Read and Write must keep using the same offsets, and the caller's
 * buffer must cover the whole record.
 */
#include "shared/res_depth_record.h"

#include "platform/byte_io.h"

#include <algorithm>

using namespace platform;

ResDepthRecord ResDepthRecord::Read(const uint8_t* in)
{
    ResDepthRecord r;
    // The last channel, index 54, starts at byte 216, so the channels end exactly where depth
    // begins.
    for (std::size_t i = 0; i < kChannelCount; ++i)
        r.channels[i] = LoadF32(in + 4 * i);
    r.depth = LoadF32(in + 220);
    std::copy_n(in + 224, 4, r.spare224.begin());
    r.tvd = LoadF32(in + 228);
    std::copy_n(in + 232, 4, r.spare232.begin());
    r.drillState = static_cast<DrillState>(in[236]);
    std::copy_n(in + 237, 3, r.reserved.begin());
    r.time = ReadDateTime(in + 240);
    return r;
}

void ResDepthRecord::Write(uint8_t* out) const
{
    for (std::size_t i = 0; i < kChannelCount; ++i)
        StoreF32(out + 4 * i, channels[i]);
    StoreF32(out + 220, depth);
    std::copy_n(spare224.begin(), 4, out + 224);
    StoreF32(out + 228, tvd);
    std::copy_n(spare232.begin(), 4, out + 232);
    out[236] = static_cast<uint8_t>(drillState);
    std::copy_n(reserved.begin(), 3, out + 237);
    WriteDateTime(time, out + 240);
}
