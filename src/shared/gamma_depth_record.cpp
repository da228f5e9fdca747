/*
 * Converts a gamma record to and from its fixed byte layout one field at a time, so the struct's
 * own padding never reaches the bytes. Read and Write use the same offsets and must change
 * together. Neither checks a length: the caller provides at least kSize bytes.
 */
#include "shared/gamma_depth_record.h"

#include "platform/byte_io.h"

#include <algorithm>

using namespace platform;

GammaDepthRecord GammaDepthRecord::Read(const uint8_t* in)
{
    GammaDepthRecord r;
    r.gamma = LoadF32(in + 0);
    r.upGamma = LoadF32(in + 4);
    r.downGamma = LoadF32(in + 8);
    r.leftGamma = LoadF32(in + 12);
    r.rightGamma = LoadF32(in + 16);
    r.depth = LoadF32(in + 20);
    r.tvd = LoadF32(in + 24);
    r.drillState = static_cast<DrillState>(in[28]);
    std::copy_n(in + 29, 3, r.reserved.begin());
    // The time fills bytes 32 to 43, so the spare starts at 44.
    r.time = ReadDateTime(in + 32);
    std::copy_n(in + 44, 4, r.spare.begin());
    return r;
}

void GammaDepthRecord::Write(uint8_t* out) const
{
    StoreF32(out + 0, gamma);
    StoreF32(out + 4, upGamma);
    StoreF32(out + 8, downGamma);
    StoreF32(out + 12, leftGamma);
    StoreF32(out + 16, rightGamma);
    StoreF32(out + 20, depth);
    StoreF32(out + 24, tvd);
    out[28] = static_cast<uint8_t>(drillState);
    std::copy_n(reserved.begin(), 3, out + 29);
    WriteDateTime(time, out + 32);
    std::copy_n(spare.begin(), 4, out + 44);
}
