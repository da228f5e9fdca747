/*
 * Converts a packet, and the packet with its receipt time, to and from a fixed byte layout; Read
 * and Write use the same offsets, so a change to one must be made in the other.
 */
#include "core/telemetry/sample_packet.h"

#include "platform/byte_io.h"

#include <algorithm>

using namespace platform;

SamplePacket SamplePacket::Read(const uint8_t* in)
{
    SamplePacket p;
    std::copy_n(in, 4, p.head.begin());
    for (std::size_t i = 0; i < kSamples; ++i)
        p.pressure[i] = LoadF32(in + 4 + 4 * i);
    // Ticks start at 44, behind 4 head bytes and ten 4-byte pressures; the last ends at 64.
    for (std::size_t i = 0; i < kSamples; ++i)
        p.ticks[i] = LoadU16(in + 44 + 2 * i);
    return p;
}

void SamplePacket::Write(uint8_t* out) const
{
    std::copy_n(head.begin(), 4, out);
    for (std::size_t i = 0; i < kSamples; ++i)
        StoreF32(out + 4 + 4 * i, pressure[i]);
    for (std::size_t i = 0; i < kSamples; ++i)
        StoreU16(out + 44 + 2 * i, ticks[i]);
}

WaveBlock WaveBlock::Read(const uint8_t* in)
{
    WaveBlock b;
    b.packet = SamplePacket::Read(in);
    b.time = ReadDateTime(in + SamplePacket::kSize);
    return b;
}

void WaveBlock::Write(uint8_t* out) const
{
    packet.Write(out);
    WriteDateTime(time, out + SamplePacket::kSize);
}
