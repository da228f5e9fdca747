#pragma once
// Ten pump-pressure samples as the acquisition box delivers them once a second, and the same
// packet with its time of receipt as the waveform files store it.

#include "platform/ole_datetime.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct SamplePacket {
    static constexpr std::size_t kSamples = 10;

    // The first four payload bytes of the box's reply, stored as received and never
    // interpreted; raw bytes so that any pattern (a signalling NaN too) survives.
    std::array<uint8_t, 4> head{};
    std::array<float, kSamples> pressure{};  // MPa, sample 0 the oldest
    std::array<uint16_t, kSamples> ticks{};  // 0.1 s per tick, wrapping from 65535 to 0

    static constexpr std::size_t kSize = 64;

    static SamplePacket Read(const uint8_t* in);
    void Write(uint8_t* out) const;

    bool operator==(const SamplePacket&) const = default;
};

static_assert(SamplePacket::kSize == 4 + 4 * SamplePacket::kSamples + 2 * SamplePacket::kSamples);

struct WaveBlock {
    SamplePacket packet;
    platform::OleDateTime time;  // time of receipt, whole seconds

    static constexpr std::size_t kSize = 76;

    static WaveBlock Read(const uint8_t* in);
    void Write(uint8_t* out) const;

    bool operator==(const WaveBlock&) const = default;
};

static_assert(WaveBlock::kSize == SamplePacket::kSize + platform::OleDateTime::kSize);
